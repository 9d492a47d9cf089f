#pragma once
// Base class through which a filter publishes chosen member variables as named parameters.
// The derived class supplies IUnknown (the store has no identity of its own) and binds its
// variables in RegisterParameters or wherever it likes; the store takes no lock, so the
// callers serialise.

#include <map>
#include <string>
#include <vector>

#include "ISettingsInterface.h"
#include "ParameterTable.h"

class CSettingsInterface : public ISettingsInterface {
public:
    // Type codes of the type map.
    enum ParameterType {
        TYPE_TEXT = 0,
        TYPE_INT = 1,
        TYPE_UNSIGNED = 2,
        TYPE_BOOL = 3,
        TYPE_DOUBLE = 4,
    };

    STDMETHODIMP GetParameter(const char* name, unsigned int bufferSize, char* buffer,
                              unsigned int* length) override;
    STDMETHODIMP SetParameter(const char* name, const char* value) override;
    STDMETHODIMP GetParameterSettings(char* buffer, unsigned int bufferSize) override;

    virtual ~CSettingsInterface();

    // Writes back the value from before the latest successful set.
    virtual bool RevertParameter(const char* name);

    virtual void RegisterParameters() = 0;

    // Binds `variable` to `name` and writes the default, unless the type's table already
    // holds the name. The name's type becomes this overload's type either way.
    virtual void AddParameter(const char* name, double* variable, double defaultValue,
                              bool readOnly = false, std::vector<double> allowedValues = {});
    virtual void AddParameter(const char* name, bool* variable, bool defaultValue,
                              bool readOnly = false, std::vector<bool> allowedValues = {});
    virtual void AddParameter(const char* name, std::string* variable,
                              std::string defaultValue, bool readOnly = false,
                              std::vector<std::string> allowedValues = {});
    virtual void AddParameter(const char* name, unsigned int* variable,
                              unsigned int defaultValue, bool readOnly = false,
                              std::vector<unsigned int> allowedValues = {});
    virtual void AddParameter(const char* name, int* variable, int defaultValue,
                              bool readOnly = false, std::vector<int> allowedValues = {});

protected:
    CSettingsInterface();

private:
    template <class T>
    void Bind(ParameterTable<T>& table, int type, const char* name, T* variable,
              const T& defaultValue, bool readOnly, const std::vector<T>& allowedValues);
    // use(table) with the table of that type code (const when `self` is); `otherwise` for
    // any other code.
    template <class Self, class Result, class Use>
    static Result WithTable(Self& self, int type, Result otherwise, Use use);
    bool FindType(const char* name, int* type) const;
    bool IsBound(const std::string& name, int type) const;
    std::string ValueText(const std::string& name, int type) const;
    void AppendLines(std::string& listing, const std::vector<std::string>& names,
                     int type) const;

    ParameterTable<int> m_intParameters;
    ParameterTable<unsigned int> m_unsignedParameters;
    ParameterTable<double> m_doubleParameters;
    ParameterTable<bool> m_boolParameters;
    ParameterTable<std::string> m_textParameters;
    std::map<std::string, int> m_types;
};
