// Graph drawing item by item (plg).
#pragma once

int plg();
