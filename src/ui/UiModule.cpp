#include "ui/UiModule.h"
