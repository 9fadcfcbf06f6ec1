/*
 * Holds lists of strings, each with an optional object, and handles them as text, as name=value
 * lines and as files. TStrings builds its operations on a few primitives such as Get, Count,
 * Insert and Delete; TStringList supplies those over a vector of items and replaces some general
 * methods with direct ones. Its edits call Changing before touching the items and Changed after,
 * and both stay silent while an update is open, so a batch notifies once on each side. While
 * m_sorted is set, Find searches by halves and needs the items in CompareStrings order.
 */
#include "platform/core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/core/AnsiText.h"

void TStrings::Put(int index, const std::string& s) {
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

TObject* TStrings::GetObject(int /*index*/) const {
    return nullptr;
}
void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    int index = Add(s);
    // When a sorted TStringList ignores a duplicate, Add returns the index of the string already
    // there, and that string gets the new object.
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    for (int i = 0; i < other.Count(); ++i) {
        AddObject(other.Get(i), other.GetObject(i));
    }
    EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
    // Clear would otherwise empty the source before it is copied.
    if (&other == this) {
        return;
    }
    BeginUpdate();
    Clear();
    AddStrings(other);
    EndUpdate();
}

void TStrings::Exchange(int a, int b) {
    std::string sa = Get(a);
    TObject* oa = GetObject(a);
    Put(a, Get(b));
    PutObject(a, GetObject(b));
    Put(b, sa);
    PutObject(b, oa);
}

void TStrings::Move(int from, int to) {
    if (from == to) {
        return;
    }
    BeginUpdate();
    std::string s = Get(from);
    TObject* object = GetObject(from);
    Delete(from);
    // Here to counts in the list without the moved string: moving 0 to 2 in A B C D gives B C A D.
    InsertObject(to, s, object);
    EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count()) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        if (Get(i) != other.Get(i)) {
            return false;
        }
    }
    return true;
}

std::string TStrings::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        text += kLineBreak;
    }
    return text;
}

// CR, LF and the pair CR LF each end one line. Two breaks in a row give an empty string between
// them, but a break at the very end of the text adds none after it.
void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    EndUpdate();
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    std::size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

// Splits at the first equals sign, as Names does, so a=b=c has the name a and the value b=c. A
// line without the sign gives an empty string.
std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    std::size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::Values(std::string_view name) const {
    int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValue(std::string_view name, const std::string& value) {
    int index = IndexOfName(name);
    // An empty value removes the line, so a name with nothing after the equals sign is not stored
    // this way.
    if (value.empty()) {
        if (index >= 0) {
            Delete(index);
        }
        return;
    }
    std::string line = std::string(name) + "=" + value;
    if (index < 0) {
        Add(line);
    } else {
        // Put keeps the object; the name is rewritten in the spelling given here.
        Put(index, line);
    }
}

// Finds the first match and skips lines without an equals sign. Names are compared by
// CompareStrings, so the list's case rule applies.
int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        std::size_t eq = s.find('=');
        if (eq != std::string::npos &&
            CompareStrings(std::string_view(s).substr(0, eq), name) == 0) {
            return i;
        }
    }
    return -1;
}

int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(Get(i), s) == 0) {
            return i;
        }
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i) {
        if (GetObject(i) == object) {
            return i;
        }
    }
    return -1;
}

// The first BeginUpdate announces the change while the count is still 0, so that
// OnChanging fires (and may refuse the change before anything happened).
void TStrings::BeginUpdate() {
    if (m_updateCount == 0) {
        SetUpdateState(true);
    }
    ++m_updateCount;
}

void TStrings::EndUpdate() {
    // The count drops first, because Changed speaks only at 0. When Assign calls AddStrings the
    // count goes 1, 2, 1, 0, and only the last step notifies.
    if (--m_updateCount == 0) {
        SetUpdateState(false);
    }
}

void TStrings::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw EOSError("Cannot open file \"" + fileName + "\"", errno);
    }
    std::ostringstream content;
    content << in.rdbuf();
    SetText(content.str());
}

void TStrings::SaveToFile(const std::string& fileName) const {
    // The text goes to a second file that then takes the name, so a failed write leaves the old
    // file as it was.
    std::string temp = fileName + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << Text();
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            throw EOSError("Cannot create file \"" + fileName + "\"", errno);
        }
    }
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
        // Saved because the removal may change errno.
        int code = errno;
        std::remove(temp.c_str());
        throw EOSError("Cannot create file \"" + fileName + "\"", code);
    }
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
    return AnsiCompareText(a, b);
}

void TStrings::IndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

TStringList::TStringList(const TStringList& other)
    : TStrings(), m_items(other.m_items), m_sorted(other.m_sorted),
      m_caseSensitive(other.m_caseSensitive), m_duplicates(other.m_duplicates) {}

// Unlike the copy constructor, takes only the strings and objects: this list keeps its own
// sorting, case and duplicate settings.
TStringList& TStringList::operator=(const TStringList& other) {
    if (this != &other) {
        Assign(other);
    }
    return *this;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        IndexError(index);
    }
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    if (m_sorted) {
        throw EStringListError("Operation not allowed on sorted list");
    }
    CheckIndex(index);
    Changing();
    m_items[static_cast<std::size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    m_items[static_cast<std::size_t>(index)].object = object;
    Changed();
}

int TStringList::Add(const std::string& s) {
    int index = Count();
    if (m_sorted) {
        // Find also sets index to the insertion place when the string is missing. The duplicate
        // rule is applied only here, so an unsorted list takes repeats whatever m_duplicates says.
        if (Find(s, index)) {
            switch (m_duplicates) {
            case TDuplicates::dupIgnore:
                return index;
            case TDuplicates::dupError:
                throw EStringListError("String list does not allow duplicates");
            case TDuplicates::dupAccept:
                break;
            }
        }
    }
    InsertItem(index, s, nullptr);
    return index;
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
    if (m_sorted) {
        throw EStringListError("Operation not allowed on sorted list");
    }
    if (index < 0 || index > Count()) {
        IndexError(index);
    }
    InsertItem(index, s, object);
}

// Expects an index from 0 to Count(), settled by the caller, and in a sorted list the one Find
// gave.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (m_items.empty()) {
        return;
    }
    Changing();
    m_items.clear();
    Changed();
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    Changing();
    std::swap(m_items[static_cast<std::size_t>(a)], m_items[static_cast<std::size_t>(b)]);
    Changed();
}

void TStringList::Move(int from, int to) {
    if (from == to) {
        return;
    }
    if (m_sorted) {
        throw EStringListError("Operation not allowed on sorted list");
    }
    CheckIndex(from);
    CheckIndex(to);
    Changing();
    auto first = m_items.begin();
    // Rotating shifts only the items between the two places. Moving 0 to 2 in A B C D turns the
    // first three into B C A; moving 3 to 1 turns the last three into D B C.
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    Changed();
}

int TStringList::IndexOf(std::string_view s) const {
    if (!m_sorted) {
        return TStrings::IndexOf(s);
    }
    int index = -1;
    // Find sets index even when it fails, so its result decides.
    return Find(s, index) ? index : -1;
}

// Leaves index at the match or, without one, where the string belongs: seeking d in a, c, e stops
// at 2. With dupAccept the search goes on to the left after a match, so b in a, b, b, c gives 1,
// the first of the equals.
bool TStringList::Find(std::string_view s, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(m_items[static_cast<std::size_t>(mid)].text, s);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                if (m_duplicates != TDuplicates::dupAccept) {
                    low = mid;
                }
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort() {
    CustomSort([](const TStringList& list, int a, int b) {
        return list.CompareStrings(list.m_items[static_cast<std::size_t>(a)].text,
                                   list.m_items[static_cast<std::size_t>(b)].text);
    });
}

// compare gets positions in the old order and must return a negative number when the first goes
// before the second. Equal items keep their order. The list b, a, c gives the permutation 1, 0, 2
// and so a, b, c.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    if (Count() < 2) {
        return;
    }
    Changing();
    // Sort an index permutation so the comparison sees the list as it stands.
    std::vector<int> order(m_items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    for (int i : order) {
        sorted.push_back(m_items[static_cast<std::size_t>(i)]);
    }
    m_items = std::move(sorted);
    Changed();
}

// Sorting on entry sets up the order Find needs; repeats already in the list stay. Turning it off
// leaves the items where they are.
void TStringList::SetSorted(bool sorted) {
    if (sorted && !m_sorted) {
        Sort();
    }
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive != m_caseSensitive) {
        // Set before Sort, which compares by it; items ordered under the old rule would mislead
        // Find.
        m_caseSensitive = caseSensitive;
        if (m_sorted) {
            Sort();
        }
    }
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Called with the count at 0 on both sides, so Changing and Changed can pass. OnChange follows a
// closed update even when nothing was edited.
void TStringList::SetUpdateState(bool updating) {
    if (updating) {
        Changing();
    } else {
        Changed();
    }
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) {
        OnChange(this);
    }
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) {
        OnChanging(this);
    }
}
