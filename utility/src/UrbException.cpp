/*
 * Defines empty construction and destruction, and an assignment that copies nothing.
 */
#include "UrbException.h"

namespace nsPlimsk {

IUrbException::IUrbException() = default;

IUrbException::~IUrbException() = default;

IUrbException& IUrbException::operator=(const IUrbException&)
{
    return *this;
}

} // namespace nsPlimsk
