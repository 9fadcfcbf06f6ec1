// Sorted and hashed string lists of owned objects, and the sorted integer list.
#include "dbclient/pDVXLists.h"

// Pairs string keys with objects the list owns, either sorted by text, where m_strings does the
// searching, or ordered by hash, with m_hashes running parallel to m_strings. In hash mode a
// failed Find also yields the insert position, and Add relies on it to keep the hashes ascending.
// Delete hands the object to the caller, while ClearObjects destroys those still held. The integer
// list searches and then inserts in the same way, keeping each value once.
TObjStringList::TObjStringList(TObject* owner, bool useHash) : m_owner(owner), m_useHash(useHash) {
    if (!m_useHash) {
        m_strings.SetSorted(true);
        m_strings.SetDuplicates(TDuplicates::dupIgnore);
    }
}

TObjStringList::~TObjStringList() {
    ClearObjects();
}

// Unsigned arithmetic wraps, and the result is ordered as a signed number. "AB" gives 33, then 33
// * 37 + 34 = 1255. From 16 characters on only a sample counts: 20 characters give step 2, so keys
// differing only at odd positions collide.
std::int32_t TObjStringList::Hash(std::string_view key) {
    std::uint32_t h = 0;
    const std::size_t n = key.size();
    if (n < 16) {
        for (char c : key) {
            h = h * 37u + static_cast<unsigned char>(c) - 32u;
        }
    } else {
        const std::size_t step = n / 8;
        for (std::size_t i = 0; i < n; i += step) {
            h = h * 39u + static_cast<unsigned char>(key[i]) - 32u;
        }
    }
    return static_cast<std::int32_t>(h);
}

int TObjStringList::Add(const std::string& key, std::unique_ptr<TObject> object) {
    int index = -1;
    if (Find(key, index)) {
        return index; // object is deleted: the first entry of a key stays
    }
    if (m_useHash) {
        // Both lists must grow at the same index, or Find would match a hash to the wrong key.
        m_strings.InsertObject(index, key, object.get());
        m_hashes.insert(m_hashes.begin() + index, Hash(key));
    } else {
        index = m_strings.Add(key);
        m_strings.PutObject(index, object.get());
    }
    object.release();
    return index;
}

std::unique_ptr<TObject> TObjStringList::Remove(std::string_view key) {
    int index = -1;
    if (m_useHash) {
        if (!Find(key, index)) {
            return nullptr;
        }
    } else {
        index = m_strings.IndexOf(key);
        if (index < 0) {
            return nullptr;
        }
    }
    return Delete(index);
}

bool TObjStringList::Find(std::string_view key, int& index) const {
    if (!m_useHash) {
        return m_strings.Find(key, index);
    }
    const std::int32_t h = Hash(key);
    const int count = Count();
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const std::int32_t midHash = m_hashes[static_cast<std::size_t>(mid)];
        if (midHash < h) {
            lo = mid + 1;
            continue;
        }
        if (midHash == h) {
            // Keys with equal hashes form a run: compare every key in it.
            int first = mid;
            while (first > 0 && m_hashes[static_cast<std::size_t>(first - 1)] == h) {
                --first;
            }
            int i = first;
            for (; i < count && m_hashes[static_cast<std::size_t>(i)] == h; ++i) {
                if (m_strings.Get(i) == key) {
                    index = i;
                    return true;
                }
            }
            // A new key of this hash goes before the run, or to the end when the run
            // ends the list.
            index = i == count ? count : first;
            return false;
        }
        hi = mid - 1;
    }
    // No equal hash: lo is the first larger one. Hashes 10, 20, 30 and h = 25 give index 2.
    index = lo;
    return false;
}

TObject* TObjStringList::Objects(int index) const {
    return m_strings.GetObject(index);
}

std::unique_ptr<TObject> TObjStringList::Delete(int index) {
    // Taking ownership first means a caller that ignores the result destroys the object.
    std::unique_ptr<TObject> object(m_strings.GetObject(index));
    m_strings.Delete(index);
    if (m_useHash) {
        m_hashes.erase(m_hashes.begin() + index);
    }
    return object;
}

void TObjStringList::ClearObjects() {
    for (int i = 0; i < m_strings.Count(); ++i) {
        delete m_strings.GetObject(i);
    }
    m_strings.Clear();
    m_hashes.clear();
}

int TSortedList::Add(int value) {
    int index = 0;
    if (!Find(value, index)) {
        m_items.insert(m_items.begin() + index, value);
    }
    return index;
}

// The search goes on left after a match, so index is the lowest position not below value. In 3, 5,
// 8, value 5 gives 1 and true; 6 gives 2 and false.
bool TSortedList::Find(int value, int& index) const {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int item = m_items[static_cast<std::size_t>(mid)];
        if (item < value) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            found = found || item == value;
        }
    }
    index = lo;
    return found;
}

void TSortedList::Remove(int value) {
    int index = 0;
    if (Find(value, index)) {
        m_items.erase(m_items.begin() + index);
    }
}
