function text = qt_file_text (name)
  % The whole of a file as text, or '' where it cannot be opened (a child
  % process that failed before writing it).
  text = '';
  fid = fopen (name);
  if (fid >= 0)
    text = fread (fid, Inf, 'char=>char')';
    fclose (fid);
  end
end
