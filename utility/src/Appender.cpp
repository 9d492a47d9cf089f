#include "Appender.h"

namespace Tavrin {

Appender::~Appender() = default;

} // namespace Tavrin
