% Writes a level-4 file for loadmat; octave_v4_expected.txt holds what
% "mat4_peer read" must print for it.
args = argv();
m = [pi -0.1 0; 1e-300 -2 65536];
c = [1-1i; 0.5+2i; -3];
txt = 'Octave v4';
save('-v4', args{end}, 'm', 'c', 'txt');
