function varargout = sonabrik_pink_band(varargin)
%SONABRIK_PINK_BAND  The components of a pink noise band.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_PINK_BAND(LO, HI, LEVEL) is the band
%   from LO to HI Hz (20 <= LO < HI <= 18000) whose spectrum level is LEVEL
%   dB at 1000 Hz, falling 10 dB per decade: a comb 10 Hz apart (1 Hz apart
%   for a band narrower than 30 Hz), two columns of equal length.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_PINK_BAND(LO, HI, LEVEL, REF) gives the
%   spectrum level LEVEL at REF Hz instead (REF > 0; [] for 1000).
%
%       [f, l] = sonabrik_pink_band(100, 10000, 30);   % 990 components
%
%   Errors: sonabrik:badInput, with the library's message, for a band the
%   model does not take (NaN, outside 20 to 18000 Hz, LO >= HI, REF <= 0)
%   or an argument of the wrong type or size.
%
%   See also SONABRIK_WHITE_BAND, SONABRIK_HARMONICS,
%   SONABRIK_THIRD_OCTAVES, SONABRIK_PATTERN.
  sonabrik_not_built(mfilename);
end
