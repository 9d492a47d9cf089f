#pragma once
// The DirectShow filter kit: everything a filter, a COM server of filters or a user of
// media types needs from one include.

#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>
#include <mmreg.h>

#include "CritSec.h"
#include "ComBase.h"
#include "MediaType.h"
#include "FactoryTemplate.h"
#include "BaseFilter.h"
#include "BasePin.h"
#include "BaseInputPin.h"
#include "BaseOutputPin.h"
#include "Enumerators.h"
#include "OutputQueue.h"
#include "ClassFactory.h"
#include "Registration.h"
#include "BasePropertyPage.h"
