function post_install (desc)
  % Run by pkg install once the files are in place. pkg puts inst/ in the
  % package folder and the compiled modules in an architecture folder below
  % it, while Octave shows the help of a MEX function only from an .m file
  % in the module's own folder: each help file moves beside its module.
  for name = {'quivload', 'quivsave'}
    help_file = fullfile (desc.dir, [name{1} '.m']);
    modules = glob (fullfile (desc.archprefix, '*', [name{1} '.mex']));
    if (isempty (modules))
      error ('quivload: no compiled %s was installed under %s', name{1}, desc.archprefix);
    end
    for i = 1:numel (modules)
      [ok, msg] = copyfile (help_file, fileparts (modules{i}));
      if (! ok)
        error ('quivload: cannot put the help file beside %s: %s', modules{i}, msg);
      end
    end
    delete (help_file);
  end
end
