// Two small containers: a string-keyed list of owned objects, kept sorted or indexed
// by a hash of the key, and an ascending set of integers with binary search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Strings.h"

// Keys with the objects they own.
// - Sorted mode (useHash false): keys are kept sorted, letter case ignored (the
//   string list's comparison); a key is stored at most once.
// - Hash mode (useHash true): keys are compared exactly and kept in ascending order of
//   their hash (signed 32-bit), so that Find is a binary search over the hashes; keys
//   with equal hashes stand side by side.
// The list owns the objects stored in it: ClearObjects and the destructor delete them.
// Delete and Remove hand the object back to the caller instead.
class TObjStringList : public TObject {
public:
    TObjStringList(TObject* owner, bool useHash);
    ~TObjStringList() override;
    TObjStringList(const TObjStringList&) = delete;
    TObjStringList& operator=(const TObjStringList&) = delete;

    // The hash of a key: h := h * 37 + code - 32 over every character of a key shorter
    // than 16; for longer keys h := h * 39 + code - 32 over the characters at
    // 0, n div 8, 2 (n div 8), ... (32-bit arithmetic with wrap-around).
    static std::int32_t Hash(std::string_view key);

    // Stores object under key and returns its index. When the key is present already,
    // the stored entry stays, its index is returned and object is deleted.
    int Add(const std::string& key, std::unique_ptr<TObject> object);
    // Takes the key's entry out of the list; its object goes to the caller (null when
    // the key is absent).
    [[nodiscard]] std::unique_ptr<TObject> Remove(std::string_view key);
    // True and the key's index, or false and the index where the key would be inserted.
    bool Find(std::string_view key, int& index) const;
    // The object at index, still owned by the list. A bad index raises EStringListError.
    TObject* Objects(int index) const;
    // Takes entry index out of the list; its object goes to the caller.
    [[nodiscard]] std::unique_ptr<TObject> Delete(int index);
    // Deletes every object and empties the list.
    void ClearObjects();

    int Count() const { return m_strings.Count(); }
    std::string Strings(int index) const { return m_strings.Get(index); }
    TObject* Owner() const { return m_owner; }
    bool UseHash() const { return m_useHash; }

private:
    TObject* m_owner;
    TStringList m_strings;              // keys; the objects they hold are owned by this list
    std::vector<std::int32_t> m_hashes; // hash mode: the hash of every key, same order
    bool m_useHash;
};

// Ascending integers, each at most once.
class TSortedList : public TObject {
public:
    // Inserts value at its place unless present; its index either way.
    int Add(int value);
    // Binary search: true and the value's index, or false and the index of the first
    // greater value (where it would be inserted).
    bool Find(int value, int& index) const;
    // Deletes value when present.
    void Remove(int value);

    // index must lie in 0..Count()-1 (std::out_of_range otherwise).
    int Items(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }
    // The greatest value; -1 when the list is empty.
    int Last() const { return m_items.empty() ? -1 : m_items.back(); }

private:
    std::vector<int> m_items;
};
