function varargout = sonabrik_pattern(varargin)
%SONABRIK_PATTERN  The excitation pattern of a steady sound.
%
%   P = SONABRIK_PATTERN(FREQ_HZ, LEVEL_DB) is the excitation pattern of
%   the sinusoidal components at FREQ_HZ (Hz, 20 to 18000) with the levels
%   LEVEL_DB (dB SPL), heard in a frontal free field.  FREQ_HZ and LEVEL_DB
%   are row or column vectors of the same length (1 to 2048 components, in
%   any order), or LEVEL_DB one level for every component; a builder's two
%   outputs fit them:
%
%       [f, l] = sonabrik_harmonics(200, 1000, 200, 60);
%       p = sonabrik_pattern(f, l);
%
%   P is a struct of three 372x1 columns, one row per point of the
%   ERB-number scale (ERB number 1.8 to 38.9 in steps of 0.1):
%       P.frequency_hz  the frequency of each point, Hz;
%       P.erb_number    its ERB number;
%       P.level_db      the excitation level, dB, never below -100.
%
%   P = SONABRIK_PATTERN(FREQ_HZ, LEVEL_DB, FIELD) takes the sound field:
%   'free' (frontal free field, the default), 'diffuse' or 'headphones'.
%
%   P = SONABRIK_PATTERN(FREQ_HZ, LEVEL_DB, 'headphones', EARDRUM) adds an
%   eardrum correction: the name of a correction file (as read by
%   SONABRIK_READ_EARDRUM) or a cell {FREQUENCY_HZ, CORRECTION_DB} of 3 to
%   100 points whose frequencies rise or fall strictly.  [] for FIELD or
%   EARDRUM takes the default.
%
%   [LEVELS, GRID] = SONABRIK_PATTERN(STIMULI, FIELD, EARDRUM) computes a
%   batch: STIMULI is a cell array of n stimuli, each a cell
%   {FREQ_HZ, LEVEL_DB}.  LEVELS is an n-by-372 matrix, row k the levels
%   (dB) of stimulus k; GRID is a struct of the points' frequency_hz and
%   erb_number (372x1 columns), the same for every stimulus.  The batch is
%   computed by the library on SONABRIK_THREADS threads (an environment
%   variable read at the first call; by default one per processor); each
%   row is the single pattern of its stimulus, bit for bit, and when
%   stimuli are refused the error names the first of them.  Ctrl-C
%   interrupts a batch between stimuli, as it interrupts Octave's own
%   statements.
%
%       stimuli = cell(1, 10);
%       for k = 1:10
%         [f, l] = sonabrik_harmonics(200, 1000, 200, 10 * k);
%         stimuli{k} = {f, l};
%       end
%       levels = sonabrik_pattern(stimuli, 'diffuse');
%
%   Errors: a value the model does not take (a frequency outside 20 to
%   18000 Hz, a level that is NaN or infinite, unequal lengths, no
%   component, an unknown field, an eardrum table with other fields, a
%   wrong type or shape) raises an error with the identifier
%   sonabrik:badInput; a correction file that cannot be read raises
%   sonabrik:file.  The message is the library's, naming the value.
%
%   See also SONABRIK_HARMONICS, SONABRIK_WHITE_BAND, SONABRIK_PINK_BAND,
%   SONABRIK_THIRD_OCTAVES, SONABRIK_SOUND, SONABRIK_OVER_TIME,
%   SONABRIK_READ_EARDRUM, SONABRIK_VERSION.
  sonabrik_not_built(mfilename);
end
