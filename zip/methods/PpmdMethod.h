// PPMd variant I revision 1 (method 98), decoded by the model of PpmdModel.h.
// Reading only: items of this method are extracted and tested, never written.
#pragma once

#include "zip/methods/ZipMethod.h"

extern const TZipMethod PpmdMethod;
