#pragma once
// An exported class without members of its own; the library never throws it.

#include "HobwickApi.h"

namespace nsPlimsk {

class HOBWICK_API IUrbException {
public:
    IUrbException();
    ~IUrbException();
    IUrbException& operator=(const IUrbException& other);
};

} // namespace nsPlimsk
