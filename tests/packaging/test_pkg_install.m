% The Octave package as a user meets it, in an empty HOME: pkg install
% -local from the tarball, pkg load, which and help, an index and recalls
% of the sample file, the help screen against the package's version,
% quivsave writing a file that quivload reads, a new Octave process loading
% it again, and pkg uninstall leaving no file behind.
% Arguments: tarball, make_sample_qvr, octave-cli, HOME, scratch folder.
args = argv ();
[tarball, make_sample, octave_cli, home, work] = args{1:5};
global QT
QT = struct ('release', 'Octave package', 'failures', {{}}, 'files', {{}});
% Whatever happens, no package list of the machine's is written.
pkg ('global_list', fullfile (work, 'global_packages'));

sample = fullfile (work, 'sample.qvr');
[status, out] = system (sprintf ('"%s" "%s"', make_sample, sample));
if (status != 0)
  error ('make_sample_qvr failed: %s', out);
end
qt_check ('no package installed before', numel (pkg ('list')), 0);

pkg ('install', '-local', tarball);
pkg ('load', 'quivload');
installed = pkg ('list', 'quivload');
qt_check ('one package installed', numel (installed), 1);
desc = installed{1};
qt_check ('package version', desc.version, '5.5.0');
qt_check ('installed in HOME', strncmp (desc.dir, [home filesep], numel (home) + 1), true);

% The module, its companion function and its help file sit together in the
% package's architecture folder, and nothing is left in the package folder
% that could stand in front of the module.
module = which ('quivload');
module_dir = fileparts (module);
[parent, arch] = fileparts (module_dir);
qt_check ('which quivload: the installed module', module, fullfile (desc.dir, arch, 'quivload.mex'));
qt_check ('companion beside the module', which ('__quivload_array__'), ...
          fullfile (module_dir, '__quivload_array__.oct'));
qt_check ('help file beside the module', exist (fullfile (module_dir, 'quivload.m'), 'file'), 2);
qt_check ('no help file left in the package folder', exist (fullfile (desc.dir, 'quivload.m'), 'file'), 0);
[~, symbols] = system (sprintf ('nm -D --defined-only "%s"', module));
qt_check ('the module exports mexFunction alone', regexp (symbols, '\S+$', 'match', 'lineanchors'), ...
          {'mexFunction'});

% quivsave beside quivload, with its help file, exporting its entry point
% alone.
qt_check ('which quivsave: the installed function', which ('quivsave'), fullfile (module_dir, 'quivsave.mex'));
qt_check ('quivsave''s help file beside it', exist (fullfile (module_dir, 'quivsave.m'), 'file'), 2);
qt_check ('no quivsave help file left in the package folder', exist (fullfile (desc.dir, 'quivsave.m'), 'file'), 0);
[~, symbols] = system (sprintf ('nm -D --defined-only "%s"', which ('quivsave')));
qt_check ('quivsave exports mexFunction alone', regexp (symbols, '\S+$', 'match', 'lineanchors'), ...
          {'mexFunction'});

% help quivload shows the help file; the module's own help screen and the
% package version name the same release: V05-05 is 5.5.0.
help_lines = strsplit (help ('quivload'), "\n");
qt_check ('help quivload: first line', help_lines{1}, 'quivload V05-05 ZXQ');
qt_check ('help quivload: the V05-05 wording', any (strcmp (help_lines, ...
          "\t x - number of cases in the file")), true);
screen_lines = strsplit (evalc ('quivload'), "\n");
qt_check ('help screen: first line', screen_lines{2}, 'quivload V05-05 ZXQ');

% The sample file: an index, and recalls of its three cases.
[n, c] = quivload (sample, 'q');
qt_check ('index: cases', n, 3);
qt_check ('index: comments', c, '  1: sine and cosine|  2: three runs|  3: switch states');
[x, c, i, dn, cn, ds] = quivload (sample, 2);
qt_check ('case 2: samples', x, cat (3, [0; 0.5; 1; 1.5], [2; 2.5; 3; 3.5], [4; 4.5; 5; 5.5]));
qt_check ('case 2: comment, increment, domain, channels, start', {c, i, dn, cn, ds}, ...
          {'three runs', 2.5, 'frequency', 'gain', 10});
x = quivload (sample, 1);
qt_check ('case 1: size and first samples', {size(x), x(1:3, :)}, ...
          {[16 2], [0 32767; 12760 30180; 23506 22829]});
x = quivload (sample, 3);
qt_check ('case 3: bits', x, [1 0 1 0 0 1 0 1 1 1 1 1]');

% help quivsave shows its help; quivsave writes a file that quivload reads,
% appends to it, and refuses what a format does not hold.
help_lines = strsplit (help ('quivsave'), "\n");
qt_check ('help quivsave: first line', strtrim (help_lines{1}), 'QUIVSAVE  Write one case of a QUIVAR (QVR) file.');
written = fullfile (work, 'written.qvr');
quivsave (written, int16 ([1 -2; 300 4]), 'comment', 'first', 'increment', 0.5, 'domain', 'time', ...
          'names', {'left', 'right'});
quivsave (written, [0.25; 1], 'format', 'float32', 'append', true, 'comment', 'second');
[n, c] = quivload (written, 'q');
qt_check ('quivsave then quivload: index', {n, c}, {2, '  1: first|  2: second'});
[x, c, i, dn, cn, ds] = quivload (written, 1);
qt_check ('quivsave then quivload: case 1', {x, c, i, dn, cn, ds}, ...
          {[1 -2; 300 4], 'first', 0.5, 'time', 'left|right', 0});
qt_check ('quivsave then quivload: case 2', quivload (written, 2), [0.25; 1]);
message = '';
try
  quivsave (written, [0.5 1], 'format', 'int8', 'append', true);
catch err
  message = err.message;
end
qt_check ('quivsave refuses a fraction as int8', message, ['quivsave: quivsave ERROR: ' written ...
          ': sample 1 of channel 1 is 0.5, which int8 (integers from -128 to 127) does not hold.']);
qt_check ('the refused append left the file as it was', quivload (written, 'q'), 2);
delete (written);

% A later Octave process finds the package in HOME's list.
[status, out] = system (sprintf (['"%s" --no-gui --norc --no-history --quiet --eval ' ...
                                  '"pkg load quivload; printf (''%%s'', which (''quivload''))"'], octave_cli));
qt_check ('new Octave process: pkg load, which quivload', {status, out}, {0, module});

% pkg uninstall takes away every file the install made.
pkg ('uninstall', '-local', 'quivload');
qt_check ('no package installed after', numel (pkg ('list')), 0);
qt_check ('quivload gone from the path', which ('quivload'), '');
qt_check ('quivsave gone from the path', which ('quivsave'), '');
[status, left] = system (sprintf ('find "%s" ! -type d', home));
qt_check ('no file left in HOME', {status, left}, {0, ''});
[status, left] = system (sprintf ('find "%s" -iname "*quivload*"', home));
qt_check ('no folder of the package left in HOME', {status, left}, {0, ''});

qt_done ();
