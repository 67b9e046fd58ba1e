function quivsave (varargin)
% QUIVSAVE  Write one case of a QUIVAR (QVR) file.
%
%  quivsave (FILE, X, OPTION, VALUE, ...) writes the array X as one case of
%  FILE: X is length by channels, or length by channels by realisations (a
%  version-3 case). A new FILE appears only once it is complete; an existing
%  file of that name is replaced then, and not before.
%
%  Options:
%    'format'     'int8', 'int16', 'float32', 'scaled' or 'bitmap' (or the
%                 codes 1, 2, 4, -2, -1); int8, int16, single and logical
%                 arrays have their own by default, others must say it
%    'comment'    the case's comment (at most 511 bytes)
%    'domain'     the domain's name (at most 63 bytes)
%    'increment'  the domain increment (default 1), 'start' its start (0)
%    'names'      a cell array of channel names (at most 79 bytes each), one
%                 per channel; a case of more than 64 channels has one
%    'min', 'max' each channel's range (one number for all of them); by
%                 default the data's own. The scaled format codes into it.
%    'version'    2 or 3 (default 3 for a three-dimensional X, else 2)
%    'append'     true: add the case after the last case of FILE (created
%                 when missing); a file that is no QVR file, or whose last
%                 case is damaged, is refused and left as it was
%
%  Every value is written exactly or the call is refused before anything is
%  written: int8, int16 and bitmap take only values they hold (integers in
%  range; 0 and 1), float32 rounds each value once, and scaled writes the
%  nearest of the codes 0..65535, within half a step of the value given.
%  NaN and infinities are refused in every format but float32. An error
%  names the first sample refused, counting from 1 as X(sample, channel).
%
%  Example:
%    x = int16 ([1 2; 3 4; 5 6]);
%    quivsave ('run.qvr', x, 'comment', 'first run', 'increment', 0.001, ...
%              'domain', 'time', 'names', {'left', 'right'});
%    [y, c, i] = quivload ('run.qvr', 1);
%
%  See also quivload.

% This file only carries the help text. The compiled quivsave in the same
% folder (quivsave.mex, or the mex file of MATLAB's platform) takes
% precedence over it, so a call reaches this body only when it is missing.
  error ('quivsave: the compiled quivsave module was not found beside quivsave.m');
end
