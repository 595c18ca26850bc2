/*
 * Tables and coefficients of the exponential, the logarithm and the power.
 *
 * Copyright (c) 2018, Arm Limited.
 * SPDX-License-Identifier: MIT
 */
#ifndef SONABRIK_HOSTMATH_TABLES_H
#define SONABRIK_HOSTMATH_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The table sizes are powers of two: 7 bits give 1 << 7 = 128 entries. Code that indexes the
   arrays and the definitions that fill them must agree on these sizes. */
#define EXP_TABLE_BITS 7
#define EXP_POLY_ORDER 5
#define EXP_USE_TOINT_NARROW 0
#define EXP2_POLY_ORDER 5
#define LOG_TABLE_BITS 7
#define LOG_POLY_ORDER 6
#define LOG_POLY1_ORDER 12
#define POW_LOG_TABLE_BITS 7
#define POW_LOG_POLY_ORDER 8

extern const struct exp_data {
  double invln2N;
  double shift;
  double negln2hiN;
  double negln2loN;
  double poly[4];
  double exp2_shift;
  double exp2_poly[EXP2_POLY_ORDER];
  /* Two 64-bit words for each of the 128 steps, 256 in all, held as integers so that their bit
     patterns stay exact. */
  uint64_t tab[2 * (1 << EXP_TABLE_BITS)];
} sonabrik_exp_data;

extern const struct log_data {
  double ln2hi;
  double ln2lo;
  /* One fewer coefficient than the order: 6 gives 5 here, and 12 gives 11 in poly1. */
  double poly[LOG_POLY_ORDER - 1];
  double poly1[LOG_POLY1_ORDER - 1];
  struct {
    double invc, logc;
  } tab[1 << LOG_TABLE_BITS];
  struct {
    double chi, clo;
  } tab2[1 << LOG_TABLE_BITS];
} sonabrik_log_data;

extern const struct pow_log_data {
  double ln2hi;
  double ln2lo;
  double poly[POW_LOG_POLY_ORDER - 1];
  struct {
    /* With pad an entry fills four doubles, 32 bytes. */
    double invc, pad, logc, logctail;
  } tab[1 << POW_LOG_TABLE_BITS];
} sonabrik_pow_log_data;

#ifdef __cplusplus
}
#endif

#endif
