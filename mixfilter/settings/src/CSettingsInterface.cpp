#include "CSettingsInterface.h"

#include <cstring>

#include "ParameterConversions.h"

namespace {

const int kDoubleDecimals = 2;

} // namespace

CSettingsInterface::CSettingsInterface() = default;

CSettingsInterface::~CSettingsInterface() = default;

STDMETHODIMP CSettingsInterface::GetParameter(const char* name, unsigned int bufferSize,
                                              char* buffer, unsigned int* length)
{
    if (name == nullptr || buffer == nullptr || length == nullptr)
        return E_POINTER;
    int type = 0;
    if (!FindType(name, &type) || !IsBound(name, type))
        return E_FAIL;
    const std::string text = ValueText(name, type);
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
    // A text that does not convert is not refused: its fallback value goes to the table.
    bool set = false;
    switch (type) {
    case TYPE_TEXT:
        set = m_textParameters.Set(name, value);
        break;
    case TYPE_INT:
        set = m_intParameters.Set(name, StringToInt(value));
        break;
    case TYPE_UNSIGNED:
        set = m_unsignedParameters.Set(name, StringToUnsigned(value));
        break;
    case TYPE_BOOL:
        set = m_boolParameters.Set(name, StringToBool(value));
        break;
    case TYPE_DOUBLE:
        set = m_doubleParameters.Set(name, StringToDouble(value));
        break;
    }
    return set ? S_OK : E_FAIL;
}

STDMETHODIMP CSettingsInterface::GetParameterSettings(char* buffer, unsigned int bufferSize)
{
    if (buffer == nullptr)
        return E_POINTER;
    // The groups come in this order, which is neither that of the type codes nor that of
    // the tables.
    std::string listing;
    AppendLines(listing, m_intParameters.GetNames(), TYPE_INT);
    AppendLines(listing, m_unsignedParameters.GetNames(), TYPE_UNSIGNED);
    AppendLines(listing, m_textParameters.GetNames(), TYPE_TEXT);
    AppendLines(listing, m_boolParameters.GetNames(), TYPE_BOOL);
    AppendLines(listing, m_doubleParameters.GetNames(), TYPE_DOUBLE);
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
    switch (type) {
    case TYPE_TEXT:
        return m_textParameters.Revert(name);
    case TYPE_INT:
        return m_intParameters.Revert(name);
    case TYPE_UNSIGNED:
        return m_unsignedParameters.Revert(name);
    case TYPE_BOOL:
        return m_boolParameters.Revert(name);
    case TYPE_DOUBLE:
        return m_doubleParameters.Revert(name);
    }
    return false;
}

void CSettingsInterface::AddParameter(const char* name, double* variable, double defaultValue,
                                      bool readOnly, std::vector<double> allowedValues)
{
    if (name == nullptr || variable == nullptr)
        return;
    m_types[name] = TYPE_DOUBLE;
    m_doubleParameters.Register(name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, bool* variable, bool defaultValue,
                                      bool readOnly, std::vector<bool> allowedValues)
{
    if (name == nullptr || variable == nullptr)
        return;
    m_types[name] = TYPE_BOOL;
    m_boolParameters.Register(name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, std::string* variable,
                                      std::string defaultValue, bool readOnly,
                                      std::vector<std::string> allowedValues)
{
    if (name == nullptr || variable == nullptr)
        return;
    m_types[name] = TYPE_TEXT;
    m_textParameters.Register(name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, unsigned int* variable,
                                      unsigned int defaultValue, bool readOnly,
                                      std::vector<unsigned int> allowedValues)
{
    if (name == nullptr || variable == nullptr)
        return;
    m_types[name] = TYPE_UNSIGNED;
    m_unsignedParameters.Register(name, variable, defaultValue, readOnly, allowedValues);
}

void CSettingsInterface::AddParameter(const char* name, int* variable, int defaultValue,
                                      bool readOnly, std::vector<int> allowedValues)
{
    if (name == nullptr || variable == nullptr)
        return;
    m_types[name] = TYPE_INT;
    m_intParameters.Register(name, variable, defaultValue, readOnly, allowedValues);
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
    switch (type) {
    case TYPE_TEXT:
        return m_textParameters.Contains(name);
    case TYPE_INT:
        return m_intParameters.Contains(name);
    case TYPE_UNSIGNED:
        return m_unsignedParameters.Contains(name);
    case TYPE_BOOL:
        return m_boolParameters.Contains(name);
    case TYPE_DOUBLE:
        return m_doubleParameters.Contains(name);
    }
    return false;
}

// The text GetParameter gives; the listing differs only for bool.
std::string CSettingsInterface::ValueText(const std::string& name, int type) const
{
    switch (type) {
    case TYPE_TEXT:
        return *m_textParameters.Find(name);
    case TYPE_INT:
        return IntToString(*m_intParameters.Find(name));
    case TYPE_UNSIGNED:
        return UnsignedToString(*m_unsignedParameters.Find(name));
    case TYPE_BOOL:
        return BoolToString(*m_boolParameters.Find(name));
    case TYPE_DOUBLE:
        return DoubleToString(*m_doubleParameters.Find(name), kDoubleDecimals);
    }
    return std::string();
}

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
