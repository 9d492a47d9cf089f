/*
 * Reads and writes variables owned by the deriving class, by name and as text. A name is looked up
 * in m_types first, and its type code then leads WithTable to the one table that answers for it,
 * so each operation is written once for the five value types. SetFromText turns text into a value
 * and ToText a value into text, with the conversion chosen at compile time from the table's type.
 * The tables hold pointers to the variables, so a variable has to live for as long as its name is
 * used. Until AddParameter has run for a name, reading or setting it gives E_FAIL.
 */
#include "CSettingsInterface.h"

#include <cstring>

#include "ParameterConversions.h"

namespace {

// A minimum, not a rounding: 2.0 reads as "2.00", while 3.14159 keeps all its digits.
const int kDoubleDecimals = 2;

// A text as the table's value type; false when the text is no value of that type.
template <class T>
bool FromText(const char* text, T* pValue);
// The primary template has no body, so a table of a further value type does not build until it has
// a specialisation here.
template <>
bool FromText<std::string>(const char* text, std::string* pValue)
{
    *pValue = text;
    // Every text is a string value, the empty one included, so only the table can refuse it and
    // E_INVALIDARG never comes up for text.
    return true;
}
template <>
bool FromText<int>(const char* text, int* pValue)
{
    return StringToInt(text, pValue);
}
template <>
bool FromText<unsigned int>(const char* text, unsigned int* pValue)
{
    return StringToUnsigned(text, pValue);
}
template <>
bool FromText<bool>(const char* text, bool* pValue)
{
    return StringToBool(text, pValue);
}
template <>
bool FromText<double>(const char* text, double* pValue)
{
    return StringToDouble(text, pValue);
}

// E_INVALIDARG for a text that is no value of the table's type, E_FAIL for a value the
// table refuses.
template <class T>
HRESULT SetFromText(ParameterTable<T>& table, const std::string& name, const char* text)
{
    T value{};
    // Conversion comes before the table's own checks, so "abc" for a read-only int gives
    // E_INVALIDARG, not E_FAIL.
    if (!FromText(text, &value))
        return E_INVALIDARG;
    return table.Set(name, value) ? S_OK : E_FAIL;
}

// A value as GetParameter gives it.
std::string ToText(const std::string& value)
{
    return value;
}
std::string ToText(int value)
{
    return IntToString(value);
}
std::string ToText(unsigned int value)
{
    return UnsignedToString(value);
}
std::string ToText(bool value)
{
    return BoolToString(value);
}
std::string ToText(double value)
{
    return DoubleToString(value, kDoubleDecimals);
}

} // namespace

CSettingsInterface::CSettingsInterface() = default;

CSettingsInterface::~CSettingsInterface() = default;

template <class T>
void CSettingsInterface::Bind(ParameterTable<T>& table, int type, const char* name, T* variable,
                              const T& defaultValue, bool readOnly,
                              const std::vector<T>& allowedValues)
{
    // Keeps null pointers out of the tables, which ValueText relies on when it dereferences what
    // Find returns.
    if (name == nullptr || variable == nullptr)
        return;
    // Recorded even when the table already knows the name. Bound as int, then as double, then as
    // int again, a name answers with its first int variable once more.
    m_types[name] = type;
    table.Register(name, variable, defaultValue, readOnly, allowedValues);
}

// `use` is instantiated for all five tables whatever the code, so a lambda passed here must
// compile for each of them. The type of `otherwise` fixes the result type.
template <class Self, class Result, class Use>
Result CSettingsInterface::WithTable(Self& self, int type, Result otherwise, Use use)
{
    switch (type) {
    case TYPE_TEXT:
        return use(self.m_textParameters);
    case TYPE_INT:
        return use(self.m_intParameters);
    case TYPE_UNSIGNED:
        return use(self.m_unsignedParameters);
    case TYPE_BOOL:
        return use(self.m_boolParameters);
    case TYPE_DOUBLE:
        return use(self.m_doubleParameters);
    }
    return otherwise;
}

STDMETHODIMP CSettingsInterface::GetParameter(const char* name, unsigned int bufferSize,
                                              char* buffer, unsigned int* length)
{
    if (name == nullptr || buffer == nullptr || length == nullptr)
        return E_POINTER;
    int type = 0;
    // IsBound guards the dereference in ValueText, since Find gives null for a name its table does
    // not hold.
    if (!FindType(name, &type) || !IsBound(name, type))
        return E_FAIL;
    const std::string text = ValueText(name, type);
    // Leaves room for the zero byte and refuses a size of 0 even for an empty text. Nothing has
    // been written yet, so `length` does not tell the caller the size needed.
    if (text.size() >= bufferSize)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = static_cast<unsigned int>(text.size());
    return S_OK;
}

STDMETHODIMP CSettingsInterface::SetParameter(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return E_POINTER;
    int type = 0;
    if (!FindType(name, &type) || !IsBound(name, type))
        return E_FAIL;
    return WithTable(*this, type, E_FAIL,
                     [&](auto& table) { return SetFromText(table, name, value); });
}

STDMETHODIMP CSettingsInterface::GetParameterSettings(char* buffer, unsigned int bufferSize)
{
    if (buffer == nullptr)
        return E_POINTER;
    // The groups come in this order, which is neither that of the type codes nor that of
    // the tables.
    std::string listing;
    // The names come from the tables, not from m_types, so a name bound under two types is listed
    // twice, each time with that type's variable.
    AppendLines(listing, m_intParameters.GetNames(), TYPE_INT);
    AppendLines(listing, m_unsignedParameters.GetNames(), TYPE_UNSIGNED);
    AppendLines(listing, m_textParameters.GetNames(), TYPE_TEXT);
    AppendLines(listing, m_boolParameters.GetNames(), TYPE_BOOL);
    AppendLines(listing, m_doubleParameters.GetNames(), TYPE_DOUBLE);
    // Checked once the whole listing is built, so a short buffer receives nothing rather than a
    // cut listing.
    if (listing.size() >= bufferSize)
        return E_FAIL;
    std::memcpy(buffer, listing.data(), listing.size());
    buffer[listing.size()] = '\0';
    return S_OK;
}

bool CSettingsInterface::RevertParameter(const char* name)
{
    int type = 0;
    if (name == nullptr || !FindType(name, &type) || !IsBound(name, type))
        return false;
    // Only the table of the name's current type is asked. The allowed values are not consulted:
    // with a default of 9 and {1, 2} allowed, setting 1 and reverting writes 9 back.
    return WithTable(*this, type, false, [&](auto& table) { return table.Revert(name); });
}

void CSettingsInterface::AddParameter(const char* name, double* variable, double defaultValue,
                                      bool readOnly, std::vector<double> allowedValues)
{
    Bind(m_doubleParameters, TYPE_DOUBLE, name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, bool* variable, bool defaultValue,
                                      bool readOnly, std::vector<bool> allowedValues)
{
    Bind(m_boolParameters, TYPE_BOOL, name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, std::string* variable,
                                      std::string defaultValue, bool readOnly,
                                      std::vector<std::string> allowedValues)
{
    Bind(m_textParameters, TYPE_TEXT, name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, unsigned int* variable,
                                      unsigned int defaultValue, bool readOnly,
                                      std::vector<unsigned int> allowedValues)
{
    Bind(m_unsignedParameters, TYPE_UNSIGNED, name, variable, defaultValue, readOnly,
         allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, int* variable, int defaultValue,
                                      bool readOnly, std::vector<int> allowedValues)
{
    Bind(m_intParameters, TYPE_INT, name, variable, defaultValue, readOnly, allowedValues);
}

bool CSettingsInterface::FindType(const char* name, int* type) const
{
    auto found = m_types.find(name);
    if (found == m_types.end())
        return false;
    *type = found->second;
    return true;
}

bool CSettingsInterface::IsBound(const std::string& name, int type) const
{
    return WithTable(*this, type, false, [&](const auto& table) { return table.Contains(name); });
}

// The text GetParameter gives; the listing differs only for bool.
std::string CSettingsInterface::ValueText(const std::string& name, int type) const
{
    return WithTable(*this, type, std::string(),
                     [&](const auto& table) { return ToText(*table.Find(name)); });
}

// `names` must come from the table that `type` stands for, because each found pointer is
// dereferenced unchecked.
void CSettingsInterface::AppendLines(std::string& listing, const std::vector<std::string>& names,
                                     int type) const
{
    for (const std::string& name : names) {
        listing += "Parameter name: ";
        listing += name;
        listing += " Value: ";
        if (type == TYPE_BOOL)
            listing += *m_boolParameters.Find(name) ? "true" : "false";
        else
            listing += ValueText(name, type);
        listing += "\r\n";
    }
}
