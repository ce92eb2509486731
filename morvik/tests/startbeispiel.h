#pragma once
// The order of the start telegram example shared by the link tests: key 412, test temperature
// 150.0, 600 V, 0.5 mA and 3.0 mA, configuration 1, 1000 h in all with a first phase of 168 h,
// intervals 10 and 60 min, 1000 h left, positions 1 to 3 with plus and minus contacts.
#include "udmhtrb_types.h"

inline TAuftragskopf startBeispielKopf()
{
    TAuftragskopf k;
    k.AUFTRAGKEY = 412;
    k.T_C = 150.0;
    k.U_S = 600;
    k.I_RM_MAX = 0.5;
    k.I_RM_SUM_MAX = 3.0;
    k.GENERATORKONFIG = 1;
    k.DAUER_GESAMT_STD = 1000;
    k.DAUER_1_STD = 168;
    k.SPEICHERFREQ_1_MIN = 10;
    k.SPEICHERFREQ_GESAMT_MIN = 60;
    k.RESTLAUFZEIT = 1000;
    k.P01 = k.P02 = k.P03 = true;
    k.M01 = k.M02 = k.M03 = true;
    return k;
}
