% build_quivload ('sources', HOST, PLATFORM) against what the CMake build
% compiles for that host: the same sources, whatever their order, for the
% module and for quivsave. MATLAB and Octave on macOS compile what they
% compile on Linux. A list CMake did not write (no Windows check in this
% build; quivsave for MATLAB on Linux, which no host here plays) is not
% compared.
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
builds = {'', 'quivload'; 'quivsave-', 'quivsave'};
for k = 1:rows (pairs)
  [host, platform, cmake_platform] = pairs{k, :};
  script = cell (1, 2);
  [script{:}] = build_quivload ('sources', host, platform);
  for b = 1:rows (builds)
    [prefix, what] = builds{b, :};
    file = fullfile (lists_dir, [prefix host '-' cmake_platform '.txt']);
    if (exist (file, 'file') != 2)
      printf ('%s for %s on %s: CMake wrote no list here, not compared\n', what, host, platform);
      continue;
    end
    expected = sort (cmake_list (file, source_tree));
    listed = sort (strrep (script{b}, [source_tree '/'], ''));
    compared += 1;
    if (! isequal (listed, expected))
      failures += 1;
      printf ('FAILED: %s for %s on %s\n', what, host, platform);
      printf ('  only build_quivload.m compiles: %s\n', strjoin (setdiff (listed, expected), ' '));
      printf ('  only CMake compiles:            %s\n', strjoin (setdiff (expected, listed), ' '));
    end
  end
end
if (failures > 0 || compared == 0)
  exit (1);
end
printf ('build_quivload compiles what CMake compiles, %d builds compared\n', compared);
