/* A C host: the public header must compile as strict C and the exports must link. */
#include <stdio.h>
#include <string.h>

#include "LumarikAPI.h"

int main(void) {
  /* Before start-up: no handle, and shut-down reports that there was nothing to close. */
  if (PRAXEL_NewInstance() != -1) return 1;
  if (strcmp(PRAXEL_GetLastErrorMsg(), "Not Init, no operation!") != 0) return 2;
  if (PRAXEL_Exit() != 0) return 3;
  puts("c host ok");
  return 0;
}
