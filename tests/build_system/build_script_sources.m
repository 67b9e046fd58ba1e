% build_quivload ('sources', HOST, PLATFORM) against what the CMake build
% compiles for that host: the same sources, whatever their order. MATLAB
% and Octave on macOS compile what they compile on Linux. A list CMake did
% not write (no Windows check in this build) is not compared.
% Arguments: source tree, folder of CMake's lists.
args = argv ();
[source_tree, lists_dir] = args{1:2};
cd (source_tree);

function names = cmake_list (file, source_tree)
  names = strsplit (strtrim (fileread (file)), "\n");
  names = strrep (names, [source_tree '/'], '');
end

failures = 0;
compared = 0;
pairs = {'matlab', 'linux', 'linux'; 'matlab', 'mac', 'linux'; 'matlab', 'windows', 'windows';
         'octave', 'linux', 'linux'; 'octave', 'mac', 'linux'; 'octave', 'windows', 'windows'};
for k = 1:rows (pairs)
  [host, platform, cmake_platform] = pairs{k, :};
  file = fullfile (lists_dir, [host '-' cmake_platform '.txt']);
  if (exist (file, 'file') != 2)
    printf ('%s on %s: CMake wrote no list here, not compared\n', host, platform);
    continue;
  end
  expected = sort (cmake_list (file, source_tree));
  script = sort (strrep (build_quivload ('sources', host, platform), [source_tree '/'], ''));
  compared += 1;
  if (! isequal (script, expected))
    failures += 1;
    printf ('FAILED: %s on %s\n', host, platform);
    printf ('  only build_quivload.m compiles: %s\n', strjoin (setdiff (script, expected), ' '));
    printf ('  only CMake compiles:            %s\n', strjoin (setdiff (expected, script), ' '));
  end
end
if (failures > 0 || compared == 0)
  exit (1);
end
printf ('build_quivload compiles what CMake compiles, %d builds compared\n', compared);
