% build_quivload under Octave, run from its folder: in the unpacked package
% and at the top of a copy of the source tree. What it builds is found
% through addpath of the folder it names, recalls cases correctly, and
% quivsave writes what quivload reads; a build that fails, or finds no
% compiler or no mkoctfile, stops with a message saying so and leaves
% neither module behind.
% Arguments: tarball, source tree, make_sample_qvr, octave-cli, HOME, scratch
% folder, standard error's file.
args = argv ();
[tarball, source_tree, make_sample, ~, ~, work, stderr_file] = args{1:7};
global QT
QT = struct ('release', 'build_quivload', 'failures', {{}}, 'files', {{}});
warning ('off', 'Octave:shadowed-function');
here = fileparts (mfilename ('fullpath'));

sample = fullfile (work, 'sample.qvr');
[status, out] = system (sprintf ('"%s" "%s"', make_sample, sample));
if (status != 0)
  error ('make_sample_qvr failed: %s', out);
end

function [message, printed] = run_build (folder)
  % Runs build_quivload from FOLDER as a user would: cd there, call it.
  message = '';
  old = cd (folder);
  printed = evalc ('try, build_quivload; catch err, message = err.message; end');
  cd (old);
end

function check_module (what, folder, sample)
  % The module built into FOLDER, reached through addpath as a user would.
  addpath (folder);
  qt_check ([what ': which quivload'], which ('quivload'), fullfile (folder, 'quivload.mex'));
  qt_check ([what ': companion beside it'], which ('__quivload_array__'), ...
            fullfile (folder, '__quivload_array__.oct'));
  [~, symbols] = system (sprintf ('nm -D --defined-only "%s"', which ('quivload')));
  qt_check ([what ': exports mexFunction alone'], regexp (symbols, '\S+$', 'match', 'lineanchors'), ...
            {'mexFunction'});
  help_lines = strsplit (help ('quivload'), "\n");
  qt_check ([what ': help quivload'], help_lines{1}, 'quivload V05-05 ZXQ');
  screen_lines = strsplit (evalc ('quivload'), "\n");
  qt_check ([what ': help screen'], screen_lines{2}, 'quivload V05-05 ZXQ');
  [n, c] = quivload (sample, 'q');
  qt_check ([what ': index'], {n, c}, {3, '  1: sine and cosine|  2: three runs|  3: switch states'});
  [x, c, i, dn, cn, ds] = quivload (sample, 2);
  qt_check ([what ': case 2'], {x, c, i, dn, cn, ds}, ...
            {cat(3, [0; 0.5; 1; 1.5], [2; 2.5; 3; 3.5], [4; 4.5; 5; 5.5]), 'three runs', 2.5, ...
             'frequency', 'gain', 10});
  % quivsave beside it, with its help; what it writes, quivload reads.
  qt_check ([what ': which quivsave'], which ('quivsave'), fullfile (folder, 'quivsave.mex'));
  [~, symbols] = system (sprintf ('nm -D --defined-only "%s"', which ('quivsave')));
  qt_check ([what ': quivsave exports mexFunction alone'], regexp (symbols, '\S+$', 'match', 'lineanchors'), ...
            {'mexFunction'});
  help_lines = strsplit (help ('quivsave'), "\n");
  qt_check ([what ': help quivsave'], strtrim (help_lines{1}), 'QUIVSAVE  Write one case of a QUIVAR (QVR) file.');
  written = [tempname() '.qvr'];
  quivsave (written, cat (3, int8 ([1; -2]), int8 ([3; 4])), 'comment', 'two runs', 'domain', 'depth');
  [x, c, ~, dn] = quivload (written, 1);
  delete (written);
  qt_check ([what ': quivsave then quivload'], {x, c, dn}, {cat(3, [1; -2], [3; 4]), 'two runs', 'depth'});
  rmpath (folder);
end

function check_no_module (what, folder, sample)
  % After a failed build FOLDER holds the help files alone: quivload and
  % quivsave are their .m files, whose bodies say the module is missing.
  listing = dir (folder);
  qt_check ([what ': what is left in the folder'], sort ({listing.name}), {'.', '..', 'quivload.m', 'quivsave.m'});
  addpath (folder);
  qt_check ([what ': which quivload'], which ('quivload'), fullfile (folder, 'quivload.m'));
  message = '';
  try
    quivload (sample, 2);
  catch err
    message = err.message;
  end
  qt_check ([what ': calling quivload'], message, ...
            'quivload: the compiled quivload module was not found beside quivload.m');
  message = '';
  try
    quivsave ([sample '.new'], int16 (1));
  catch err
    message = err.message;
  end
  qt_check ([what ': calling quivsave'], message, ...
            'quivsave: the compiled quivsave module was not found beside quivsave.m');
  rmpath (folder);
end

% --- In the unpacked package ------------------------------------------------
untar (tarball, fullfile (work, 'unpacked'));
root = fullfile (work, 'unpacked', 'quivload-5.5.0');
inst = fullfile (root, 'inst');
[message, printed] = run_build (root);
qt_check ('package: no error', message, '');
qt_check ('package: where it put the modules', strsplit (strtrim (printed), "\n")(end-3:end), ...
          {['build_quivload: wrote ' fullfile(inst, 'quivload.mex')], ...
           ['build_quivload: wrote ' fullfile(inst, '__quivload_array__.oct')], ...
           ['build_quivload: wrote ' fullfile(inst, 'quivsave.mex')], ...
           sprintf('build_quivload: to use quivload:  addpath (''%s'')', inst)});
listing = dir (inst);
qt_check ('package: inst holds the help files, the modules and the companion', sort ({listing.name}), ...
          {'.', '..', '__quivload_array__.oct', 'quivload.m', 'quivload.mex', 'quivsave.m', 'quivsave.mex'});
check_module ('package', inst, sample);

% A source that does not compile: the build fails and the module of the
% build before is gone too.
broken = fullfile (root, 'src', 'converter', 'quivload.cpp');
copyfile (broken, [broken '.good']);
fid = fopen (broken, 'a');
fputs (fid, "\n#error this source does not compile\n");
fclose (fid);
message = run_build (root);
movefile ([broken '.good'], broken);
qt_check ('compile error: the message', strsplit (message, "\n"){1}, ...
          'build_quivload: the build failed; no module was written.');
qt_check ('compile error: the compiler''s own message shown', ...
          ! isempty (strfind (fileread (stderr_file), 'error: #error this source does not compile')), true);
check_no_module ('compile error', inst, sample);

% No compiler: mkoctfile's compiler (CXX) names no program.
compiler = fullfile (work, 'no-such-compiler');
setenv ('CXX', compiler);
message = run_build (root);
unsetenv ('CXX');
qt_check ('no compiler: the message', message, ...
          sprintf ('build_quivload: mex has no C++ compiler: mkoctfile''s compiler "%s" (CXX) was not found', compiler));
check_no_module ('no compiler', inst, sample);

% No mkoctfile: Octave without its development files.
addpath (fullfile (here, 'no_mkoctfile'));
message = run_build (root);
rmpath (fullfile (here, 'no_mkoctfile'));
qt_check ('no mkoctfile: the message', strsplit (message, "\n"){1}, ...
          ['build_quivload: mex needs Octave''s mkoctfile program, which is missing; it comes ' ...
           'with Octave''s development files (octave-dev on Debian and Ubuntu).']);
check_no_module ('no mkoctfile', inst, sample);

% --- At the top of the source tree ------------------------------------------
% A copy of what the build reads: the script, the sources and the help template.
tree = fullfile (work, 'tree');
mkdir (tree);
for item = {'build_quivload.m', 'source_lists.txt', 'converter', 'qvr_io', 'octave', 'quivsave'}
  [ok, msg] = copyfile (fullfile (source_tree, item{1}), fullfile (tree, item{1}));
  if (! ok)
    error ('copying %s: %s', item{1}, msg);
  end
end
out = fullfile (tree, 'build', 'mex');
[message, printed] = run_build (tree);
qt_check ('source tree: no error', message, '');
qt_check ('source tree: where it put the module', strsplit (strtrim (printed), "\n"){end}, ...
          sprintf ('build_quivload: to use quivload:  addpath (''%s'')', out));
check_module ('source tree', out, sample);
listing = dir (out);
qt_check ('source tree: build/mex holds the help files, the modules and the companion', sort ({listing.name}), ...
          {'.', '..', '__quivload_array__.oct', 'quivload.m', 'quivload.mex', 'quivsave.m', 'quivsave.mex'});

qt_done ();
