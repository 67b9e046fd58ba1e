function s = qt_brief (t, cases, first)
  % The brief index of CASES (qt_case structs) numbered from FIRST (default 1),
  % with the column heading of the first, as release T prints it.
  if (nargin < 3)
    first = 1;
  end
  s = '';
  for i = 1:numel (cases)
    c = cases{i};
    k = first + i - 1;
    if (t.early)
      if (i == 1)
        s = [s "Case  NChan Length  Comment \n"];
      end
      s = [s sprintf("%4d %4d %6d;", k, c.nchan, c.length) sprintf(" %s \n", c.comment)];
    elseif (c.version > 2)
      if (i == 1)
        s = [s "Case\tNRlzns\tNChan\tLength\tComment \n"];
      end
      s = [s sprintf("%4d\t%6d\t%5d\t%6d;\t%s\n", k, c.nrlzns, c.nchan, c.length, c.comment)];
    else
      if (i == 1)
        s = [s "Case\tNChan\tLength\tComment \n"];
      end
      s = [s sprintf("%4d\t%5d\t%6d;\t%s\n", k, c.nchan, c.length, c.comment)];
    end
  end
end
