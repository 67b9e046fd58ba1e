function r = qt_call (nout, varargin)
  % Calls quivload(VARARGIN{:}) as "[o1, ..., oNOUT] = quivload (...)" and
  % gives back what the user sees: r.printed (the console text), r.err (the
  % error message, '' if none), r.out (the outputs, [] where not assigned)
  % and r.assigned; for NOUT = 0, r.has_ans and r.ans.
  args = varargin;
  names = arrayfun (@(k) sprintf ('o%d', k), 1:nout, 'UniformOutput', false);
  if (nout == 0)
    cmd = 'try, quivload (args{:}); catch qerr, end';
  else
    cmd = ['try, [' strjoin(names, ', ') '] = quivload (args{:}); catch qerr, end'];
  end
  r.printed = evalc (cmd);
  r.err = '';
  if (exist ('qerr', 'var'))
    r.err = qerr.message;
  end
  r.out = cell (1, nout);
  r.assigned = false (1, nout);
  for k = 1:nout
    r.assigned(k) = exist (names{k}, 'var') == 1;
    if (r.assigned(k))
      r.out{k} = eval (names{k});
    end
  end
  r.has_ans = exist ('ans', 'var') == 1;
  r.ans = [];
  if (r.has_ans)
    r.ans = ans;
  end
end
