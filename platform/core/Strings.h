// String lists: TStrings (the abstract list of lines with objects, name=value
// access and Text joined by CR LF) and TStringList (the stored, optionally sorted one).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TStrings : public TObject {
public:
    static constexpr std::string_view kLineBreak = "\r\n";

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    std::string operator[](int index) const { return Get(index); }
    std::string Strings(int index) const { return Get(index); }

    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* object);
    void AddStrings(const TStrings& other);
    virtual void Assign(const TStrings& other);
    void Append(const std::string& s) { Add(s); }
    virtual void Exchange(int a, int b);
    virtual void Move(int from, int to);
    bool Equals(const TStrings& other) const;

    // Every line followed by CR LF; setting splits at CR LF, LF or CR.
    virtual std::string Text() const;
    virtual void SetText(std::string_view text);

    // Name=value access; the name is the text before the first '='.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(std::string_view name) const;
    // An empty value removes the line of that name.
    void SetValue(std::string_view name, const std::string& value);
    int IndexOfName(std::string_view name) const;

    // Case-insensitive (locale aware) unless a subclass says otherwise; -1 when absent.
    virtual int IndexOf(std::string_view s) const;
    int IndexOfObject(const TObject* object) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    void LoadFromFile(const std::string& fileName);
    // Written through a temporary file and renamed, so a failure leaves the old file.
    void SaveToFile(const std::string& fileName) const;

protected:
    virtual void SetUpdateState(bool /*updating*/) {}
    virtual int CompareStrings(std::string_view a, std::string_view b) const;
    [[noreturn]] static void IndexError(int index);

private:
    int m_updateCount = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(const TStringList& other);
    TStringList& operator=(const TStringList& other);

    int Count() const override { return static_cast<int>(m_items.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int Add(const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    // Both keep each line's object with its text; Move raises on a sorted list.
    void Exchange(int a, int b) override;
    void Move(int from, int to) override;
    int IndexOf(std::string_view s) const override;

    // Binary search of a sorted list: true and the first equal index, or false and
    // the insertion index.
    bool Find(std::string_view s, int& index) const;
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    int CompareStrings(std::string_view a, std::string_view b) const override;
    void Changed();
    void Changing();

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void InsertItem(int index, const std::string& s, TObject* object);
    void CheckIndex(int index) const;

    std::vector<Item> m_items;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
};
