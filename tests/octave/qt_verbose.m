function s = qt_verbose (t, k, c, mins, maxs)
  % The verbose block of case number K (a qt_case or qt_vms_case struct) as
  % release T prints it. MINS and MAXS, when given, are the ranges the
  % listing shows (a version-1 case shows what the record held before).
  if (nargin < 4)
    mins = c.mins;
    maxs = c.maxs;
  end
  s = [sprintf("\nCase number = %d;", k) sprintf(" QVR Version: %d;", c.version) ...
       sprintf(" Length: %d;", c.length) sprintf(" Nchan: %d;", c.nchan)];
  if (! t.early && c.version > 2)
    s = [s sprintf(" Nrlzns: %d;", c.nrlzns)];
  end
  s = [s sprintf(" Format: %d\n", c.format) sprintf("Comment: %s \n", c.comment) ...
       sprintf("Domain Name: %s ;", c.domain) sprintf(" Incr = %f ;", double (single (c.incr))) ...
       sprintf(" Start= %f \n", double (single (c.start)))];
  m = c.nchan;
  if (m > 64)
    m = 1;
  end
  for i = 1:m
    s = [s sprintf("Channel %i : Name = %s ; Min = %f ; max = %f\n", i - 1, c.names{i}, ...
                   mins(i), maxs(i))];
  end
end
