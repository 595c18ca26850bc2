// The table row and the plot row of one grid point.
#include "output/rows.hpp"

#include "output/plotfile.hpp"
#include "output/tablefile.hpp"

void WROWS(void *context, const double &fc, const double &e, const double &el) {
  const FILE_ROWS &rows = *static_cast<const FILE_ROWS *>(context);
  if (rows.TABLE_OPEN) WTABROW(fc, e, el);
  if (rows.PLOT_OPEN) WPLOTROW(rows.PLOT_HZ ? fc : e, el);
}
