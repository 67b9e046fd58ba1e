function varargout = __octave_config_info__ (varargin)
  % Octave as it is without its development files: on the path ahead of the
  % built-in, this one says Octave's programs are in a folder that does not
  % exist, so mkoctfile (and so mex and pkg install) finds no mkoctfile.
  if (nargin == 1 && strcmp (varargin{1}, 'bindir'))
    varargout{1} = fullfile (tempdir (), 'octave-without-mkoctfile', 'bin');
  else
    [varargout{1:max (nargout, 1)}] = builtin ('__octave_config_info__', varargin{:});
  end
end
