// Identifiers of the work floor's dialog, shared by its resource script and its code.
// Plain numbers only: windres's preprocessor reads this file too.
#ifndef TAVRIN_BENCH_WORK_FLOOR_IDS_H
#define TAVRIN_BENCH_WORK_FLOOR_IDS_H

#define IDD_WORK_FLOOR 100
// The meter window's numbers for its two boxes, so that the same watch reads either.
#define IDC_READING 1003
#define IDC_RANGE 1005

#endif
