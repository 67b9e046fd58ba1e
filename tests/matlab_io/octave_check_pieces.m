% Loads the file that "mat4_peer write-pieces" made and checks every
% variable. Its texts must equal, in class, size and characters, what a MEX
% function gets from mxCreateString (mx_string, in the folder given second).
args = argv();
S = load(args{1});
addpath(args{2});

assert(sort(fieldnames(S)), sort({'m'; 'z'; 't'; 'e'; 'u'; 'many'; 'none'}));
assert(S.m, [0.5 -1; 2 1e-300; -3.25 7]);
assert(S.z, [1+2i 3-0.5i; -4i 7]);
assert(S.many, reshape(0:2999, 1000, 3) / 8 - 100);
assert(S.none, zeros(0, 3));

texts = {'t', 'Written in pieces'; 'e', ''; 'u', char([99 97 102 195 169])};
for k = 1:rows(texts)
  [name, text] = texts{k, :};
  made = mx_string(text);
  assert(isequal(S.(name), made), 'text %s differs from mxCreateString', name);
  assert(class(S.(name)), class(made));
  assert(size(S.(name)), size(made));
end
assert(size(S.e), [0 0]);
printf('Octave read all variables\n');
