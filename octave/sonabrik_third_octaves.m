function varargout = sonabrik_third_octaves(varargin)
%SONABRIK_THIRD_OCTAVES  The components of a spectrum given in third octaves.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_THIRD_OCTAVES(LEVELS_BY_BAND) is the
%   spectrum whose total levels in the 26 third-octave bands are
%   LEVELS_BY_BAND (dB), band 1 (centre 49.6 Hz) to band 26 (16 kHz), band
%   14 centred at 1 kHz; a level of -100 dB or below leaves its band out.
%   Each band becomes 10 (bands 1 to 10) or 20 equal sinusoids spread
%   evenly over it that together carry its level.  LEVELS_BY_BAND is a row
%   or column vector of 26 values.
%
%       bands = -100 * ones(1, 26);
%       bands(14) = 60;                     % the band around 1 kHz alone
%       [f, l] = sonabrik_third_octaves(bands);   % 20 components
%
%   Errors: sonabrik:badInput, with the library's message, for a level
%   that is NaN, for other than 26 levels, or an argument of the wrong
%   type.
%
%   See also SONABRIK_HARMONICS, SONABRIK_WHITE_BAND, SONABRIK_PINK_BAND,
%   SONABRIK_PATTERN.
  sonabrik_not_built(mfilename);
end
