% Loads the file that "mat4_peer write" made and checks every variable.
% Octave detects the level-4 layout by itself; assert() with two arguments
% compares class, size and values exactly, and an error exits non-zero.
args = argv();
S = load(args{end});

assert(sort(fieldnames(S)), sort({'a'; 'z'; 's'; 'scalar_value'}));
assert(S.a, [1 -2.5 0.1; 4 1e300 -6]);
assert(S.z, [1+2i 3-0.5i; -4i 7]);
assert(iscomplex(S.z));
assert(S.s, 'Hello, Octave!');
assert(S.scalar_value, -0.25);
printf('Octave read all variables\n');
