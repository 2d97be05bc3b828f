// The picture tool reaching into the window layer.
#include "platform/window/presenter.h"
