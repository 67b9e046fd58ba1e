% What the module returns for every case of every QVR file in a folder, for
% the Python package's tests to compare with: first the project's fixtures
% (q2m_fixtures) are written there beside the files already in it, then
% each file FILE.qvr gets FILE.mat (-v7) holding the index (n, comments,
% and what the index call printed or raised) and, for every case k and the
% one after the last, x_k and the other outputs, and what the recall
% printed (printed_k) and raised (err_k). Texts are saved as their byte
% codes, so that no character conversion stands between them and Python.
% Arguments: module directory, release, folder.
args = argv ();
[module_dir, release, work] = args{1:3};
qt_init (module_dir, release);
fixtures = q2m_fixtures (strcmp (release, 'V05-04'));
for i = 1:rows (fixtures)
  [name, cases, drop] = fixtures{i, :};
  qt_fixture (cases, drop, fullfile (work, [name '.qvr']));
end

codes = @(text) double (text(:)');
files = dir (fullfile (work, '*.qvr'));
for i = 1:numel (files)
  f = fullfile (work, files(i).name);
  S = struct ();
  index = qt_call (2, f, 'q');
  S.n = index.out{1};
  S.comments = codes (index.out{2});
  S.index_printed = codes (index.printed);
  S.index_err = codes (index.err);
  last = 0;
  if (isnumeric (S.n) && ! isempty (S.n))
    last = S.n;
  end
  for k = 1:last + 1
    r = qt_call (6, f, k);
    key = sprintf ('_%d', k);
    S.(['printed' key]) = codes (r.printed);
    S.(['err' key]) = codes (r.err);
    if (isempty (r.err))
      S.(['x' key]) = r.out{1};
      S.(['dims' key]) = size (r.out{1});
      S.(['c' key]) = codes (r.out{2});
      S.(['i' key]) = r.out{3};
      S.(['dn' key]) = codes (r.out{4});
      S.(['cn' key]) = codes (r.out{5});
      S.(['ds' key]) = r.out{6};
    end
  end
  save ('-v7', regexprep (f, '\.qvr$', '.mat'), '-struct', 'S');
end
printf ('module outputs written for %d files\n', numel (files));
