# A batch file of n stimuli for the benchmark (awk -v n=10000 -f make-batch.awk):
# stimulus i has 5 + (7 i mod 46) components, 5 to 50, spread over 100 to
# 15100 Hz at levels of 20 to 89.9 dB, every value fixed by i and k alone.
BEGIN {
  print "stimulus,frequency_hz,level_db"
  for (i = 0; i < n; i++) {
    m = 5 + (i * 7) % 46
    for (k = 0; k < m; k++) {
      hz = 100 + ((i * 37 + k * 331) % 15000) + k / 8
      db = 20 + ((i * 13 + k * 7) % 700) / 10
      printf "s%d,%g,%g\n", i, hz, db
    }
  }
}
