function post_install (desc)
  % Run by pkg install once the files are in place. pkg puts inst/ in the
  % package folder and the compiled module in an architecture folder below
  % it, while Octave shows the help of a MEX function only from a quivload.m
  % in the module's own folder: the help file moves beside the module.
  help_file = fullfile (desc.dir, 'quivload.m');
  modules = glob (fullfile (desc.archprefix, '*', 'quivload.mex'));
  if (isempty (modules))
    error ('quivload: no compiled module was installed under %s', desc.archprefix);
  end
  for i = 1:numel (modules)
    [ok, msg] = copyfile (help_file, fileparts (modules{i}));
    if (! ok)
      error ('quivload: cannot put the help file beside %s: %s', modules{i}, msg);
    end
  end
  delete (help_file);
end
