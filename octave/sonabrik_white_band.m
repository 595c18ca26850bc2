function varargout = sonabrik_white_band(varargin)
%SONABRIK_WHITE_BAND  The components of a white noise band.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_WHITE_BAND(LO, HI, SPECTRUM_LEVEL) is
%   the band from LO to HI Hz (20 <= LO < HI <= 18000) at the spectrum
%   level SPECTRUM_LEVEL (dB per Hz), as a comb of equal sinusoids 10 Hz
%   apart (1 Hz apart for a band of 30 Hz or less) at the centres of whole
%   slices of the band: two columns of equal length.
%
%   [FREQ_HZ, LEVEL_DB, POWER_WARNING] = SONABRIK_WHITE_BAND(...) also
%   gives true when the comb misses the band's power by more than 0.1 dB
%   (the remainder left out at the top of the band is too wide).  That
%   case also issues a warning with the identifier sonabrik:powerWarning;
%   warning('off', 'sonabrik:powerWarning') silences it.
%
%       [f, l] = sonabrik_white_band(100, 1000, 30);   % 90 components
%
%   Errors: sonabrik:badInput, with the library's message, for a band the
%   model does not take (NaN, outside 20 to 18000 Hz, LO >= HI, more than
%   2048 components) or an argument of the wrong type or size.
%
%   See also SONABRIK_PINK_BAND, SONABRIK_HARMONICS, SONABRIK_THIRD_OCTAVES,
%   SONABRIK_PATTERN.
  sonabrik_not_built(mfilename);
end
