#pragma once
// CMap: MFC's hash map template, as far as the deliverables use it. Header-only.
// Keys are hashed with HashKey into a fixed number of buckets, 17 unless InitHashTable says
// otherwise; each bucket is a chain of nodes.

#include <windows.h>
#include <cstdint>
#include <forward_list>
#include <type_traits>
#include <vector>

#include "afxstr.h"

// Text hashes by its characters, so that equal texts at two addresses are one key.
template <typename CHAR>
inline UINT AfxHashText(const CHAR* text)
{
    UINT hash = 0;
    if (text != nullptr)
        for (; *text != 0; ++text)
            hash = (hash << 5) + hash + static_cast<UINT>(static_cast<std::make_unsigned_t<CHAR>>(*text));
    return hash;
}

// Integral, enumeration and pointer keys hash by their value shifted right by four, as MFC
// does; pointers to characters are text. Any other key type needs a HashKey of its own: an
// overload beside the key type (CMap calls HashKey unqualified, so argument-dependent lookup
// finds it) or a specialisation of this template.
template <typename ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    using Pointee = std::remove_cv_t<std::remove_pointer_t<ARG_KEY>>;
    if constexpr (std::is_pointer_v<ARG_KEY> && (std::is_same_v<Pointee, wchar_t> || std::is_same_v<Pointee, char>)) {
        return AfxHashText(key);
    } else {
        static_assert(std::is_integral_v<ARG_KEY> || std::is_enum_v<ARG_KEY> || std::is_pointer_v<ARG_KEY>,
                      "CMap needs a HashKey overload for this key type");
        return static_cast<UINT>((uintptr_t)key >> 4);
    }
}

inline UINT HashKey(const CString& key)
{
    return AfxHashText(key.GetString());
}

template <typename KEY, typename ARG_KEY, typename VALUE, typename ARG_VALUE>
class CMap {
public:
    // MFC allocates nodes in blocks of nBlockSize; here each node is its own allocation,
    // so the argument only keeps callers written for MFC building unchanged.
    explicit CMap(INT_PTR /*nBlockSize*/ = 10) {}

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    UINT GetHashTableSize() const { return m_hashSize; }

    // Sets the number of buckets; only while the map is empty, as in MFC.
    void InitHashTable(UINT hashSize)
    {
        if (m_count == 0 && hashSize > 0) {
            m_hashSize = hashSize;
            m_buckets.clear();
        }
    }

    BOOL Lookup(ARG_KEY key, VALUE& value) const
    {
        if (const Node* node = Find(key)) {
            value = node->value;
            return TRUE;
        }
        return FALSE;
    }

    // The value for key, entered with a default value when the key is new.
    VALUE& operator[](ARG_KEY key)
    {
        if (Node* node = Find(key))
            return node->value;
        if (m_buckets.empty())
            m_buckets.resize(m_hashSize);
        auto& bucket = m_buckets[Bucket(key)];
        bucket.push_front(Node{KEY(key), VALUE()});
        ++m_count;
        return bucket.front().value;
    }

    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_buckets.empty())
            return FALSE;
        auto& bucket = m_buckets[Bucket(key)];
        for (auto before = bucket.before_begin(), it = bucket.begin(); it != bucket.end(); before = it++) {
            if (it->key == key) {
                bucket.erase_after(before);
                --m_count;
                return TRUE;
            }
        }
        return FALSE;
    }

    void RemoveAll()
    {
        m_buckets.clear();
        m_count = 0;
    }

private:
    struct Node {
        KEY key;
        VALUE value;
    };

    size_t Bucket(ARG_KEY key) const { return HashKey(key) % m_hashSize; }

    const Node* Find(ARG_KEY key) const
    {
        if (m_buckets.empty())
            return nullptr;
        for (const Node& node : m_buckets[Bucket(key)])
            if (node.key == key)
                return &node;
        return nullptr;
    }
    Node* Find(ARG_KEY key)
    {
        return const_cast<Node*>(static_cast<const CMap*>(this)->Find(key));
    }

    std::vector<std::forward_list<Node>> m_buckets;
    UINT m_hashSize = 17;
    INT_PTR m_count = 0;
};

// CArray: MFC's growable array template, as far as the deliverables use it. Header-only;
// the elements live in a std::vector, so pointers to them change when it grows.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // nGrowBy is MFC's allocation step; the vector grows by its own rule instead.
    void SetSize(INT_PTR nNewSize, INT_PTR /*nGrowBy*/ = -1)
    {
        m_items.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0);
    }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_items.at(static_cast<size_t>(nIndex)); }
    TYPE& GetAt(INT_PTR nIndex) { return m_items.at(static_cast<size_t>(nIndex)); }
    TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { GetAt(nIndex) = newElement; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE* GetData() const { return m_items.data(); }
    TYPE* GetData() { return m_items.data(); }

    // Returns the new element's index.
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_items.push_back(newElement);
        return GetUpperBound();
    }
    // Grows the array when nIndex lies past its end, as MFC does.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        if (nIndex >= GetSize()) SetSize(nIndex + 1);
        SetAt(nIndex, newElement);
    }
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex > GetSize()) SetSize(nIndex);
        m_items.insert(m_items.begin() + nIndex, static_cast<size_t>(nCount), newElement);
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        m_items.erase(m_items.begin() + nIndex, m_items.begin() + nIndex + nCount);
    }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<TYPE> m_items;
};
