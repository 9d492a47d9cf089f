#pragma once
// The parameters of one value type in a settings store: which variable each name is bound
// to, the value it held before its latest successful change, whether it is read-only and
// which values it allows. Names are ordered by their unsigned bytes, a prefix first, which
// is exactly how std::string compares.

#include <map>
#include <string>
#include <vector>

template <typename T>
class ParameterTable {
public:
    // A name registered twice keeps its first binding; the second default is not written.
    // The default is written even when the allowed values do not hold it.
    void Register(const std::string& name, T* variable, const T& defaultValue, bool readOnly,
                  const std::vector<T>& allowedValues)
    {
        if (m_variables.count(name) != 0)
            return;
        m_variables[name] = variable;
        m_allowedValues[name] = allowedValues;
        m_readOnly[name] = readOnly;
        *variable = defaultValue;
    }

    // A refused value leaves the variable and its previous value untouched.
    bool Set(const std::string& name, const T& value)
    {
        auto allowed = m_allowedValues.find(name);
        if (allowed == m_allowedValues.end() || m_readOnly.at(name))
            return false;
        if (!allowed->second.empty() && !IsAllowed(allowed->second, value))
            return false;
        T* variable = m_variables.at(name);
        m_previousValues[name] = *variable;
        *variable = value;
        return true;
    }

    // The previous value stays, so reverting twice writes the same value again.
    bool Revert(const std::string& name)
    {
        auto previous = m_previousValues.find(name);
        if (previous == m_previousValues.end())
            return false;
        *m_variables.at(name) = previous->second;
        return true;
    }

    bool Contains(const std::string& name) const { return m_variables.count(name) != 0; }

    T* Find(const std::string& name) const
    {
        auto bound = m_variables.find(name);
        return bound == m_variables.end() ? nullptr : bound->second;
    }

    std::vector<std::string> GetNames() const
    {
        std::vector<std::string> names;
        names.reserve(m_variables.size());
        for (const auto& bound : m_variables)
            names.push_back(bound.first);
        return names;
    }

private:
    // Plain == on purpose: exact for doubles (a NaN equals nothing, 0.0 equals -0.0) and
    // byte-for-byte, case-sensitive for text.
    static bool IsAllowed(const std::vector<T>& allowedValues, const T& value)
    {
        for (const T& allowed : allowedValues)
            if (allowed == value)
                return true;
        return false;
    }

    std::map<std::string, T*> m_variables;
    std::map<std::string, T> m_previousValues;
    std::map<std::string, bool> m_readOnly;
    std::map<std::string, std::vector<T>> m_allowedValues;
};
