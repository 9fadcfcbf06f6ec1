// Database and transaction parameter blocks built from name=value text lists.
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Strings.h"

namespace {

// Row n is the item with code n + 1.
constexpr std::array<std::string_view, 67> kDPBNames = {
    "cdd_pathname",
    "allocation",
    "journal",
    "page_size",
    "num_buffers",
    "buffer_length",
    "debug",
    "garbage_collect",
    "verify",
    "sweep",
    "enable_journal",
    "disable_journal",
    "dbkey_scope",
    "number_of_users",
    "trace",
    "no_garbage_collect",
    "damaged",
    "license",
    "sys_user_name",
    "encrypt_key",
    "activate_shadow",
    "sweep_interval",
    "delete_shadow",
    "force_write",
    "begin_log",
    "quit_log",
    "no_reserve",
    "user_name",
    "password",
    "password_enc",
    "sys_user_name_enc",
    "interp",
    "online_dump",
    "old_file_size",
    "old_num_files",
    "old_file",
    "old_start_page",
    "old_start_seqno",
    "old_start_file",
    "drop_walfile",
    "old_dump_id",
    "wal_backup_dir",
    "wal_chkptlen",
    "wal_numbufs",
    "wal_bufsize",
    "wal_grp_cmt_wait",
    "lc_messages",
    "lc_ctype",
    "cache_manager",
    "shutdown",
    "online",
    "shutdown_delay",
    "reserved",
    "overwrite",
    "sec_attach",
    "disable_wal",
    "connect_timeout",
    "dummy_packet_interval",
    "gbak_attach",
    "sql_role_name",
    "set_page_buffers",
    "working_directory",
    "sql_dialect",
    "set_db_readonly",
    "set_db_sql_dialect",
    "gfix_attach",
    "gstat_attach",
};

// The item past the table's run of codes that the library knows: the embedded engine's
// settings for the database the attachment opens ("DefaultDbCachePages=4096"), as a text.
constexpr std::string_view kConfigName = "config";

// The row plus one is the item's code, so "lock_read" in row 9 has code 10. Moving or removing a
// row renumbers those after it, and BuildTPB would then send other options than the ones named.
constexpr std::array<std::string_view, 20> kTPBNames = {
    "consistency", "concurrency",    "shared",           "protected",
    "exclusive",   "wait",           "nowait",           "read",
    "write",       "lock_read",      "lock_write",       "verb_time",
    "commit_time", "ignore_limbo",   "read_committed",   "autocommit",
    "rec_version", "no_rec_version", "restart_requests", "no_auto_undo",
};

// A linear search with an exact, case-sensitive match, so callers pass names already lower-cased
// and without prefix. Codes start at 1, which leaves 0 free to mean "not in the table"; both
// builders have a case for it.
template <std::size_t N>
int CodeOf(const std::array<std::string_view, N>& table, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == name) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

struct ParsedLine {
    std::string name;  // lower-cased, prefix removed
    std::string value; // everything after the first "="
};

// Trims the line in the list (writing it back when that changes it) and splits it.
// False for an empty line.
bool ReadLine(TStrings& params, int index, std::string_view prefix, ParsedLine& line) {
    std::string text = params.Get(index);
    std::string trimmed = Trim(text);
    if (trimmed != text) {
        params.Put(index, trimmed);
    }
    // Tested after the write-back, so a blank line stays in the list as an empty string. The
    // caller must skip it, because the output still holds the fields of an earlier line.
    if (trimmed.empty()) {
        return false;
    }
    // The split is at the first "=", so "config=DefaultDbCachePages=4096" gives the name "config"
    // and the value "DefaultDbCachePages=4096". Without "=" the whole line is the name. Spaces
    // just before the "=" stay in the name and make it unknown.
    std::size_t eq = trimmed.find('=');
    line.name = LowerCase(trimmed.substr(0, eq));
    line.value = eq == std::string::npos ? std::string() : trimmed.substr(eq + 1);
    // Done after lower-casing, so "ISC_DPB_User_Name" and "user_name" end up as the same name.
    if (line.name.starts_with(prefix)) {
        line.name.erase(0, prefix.size());
    }
    return true;
}

// Appends the low byte first whatever the host's byte order: 20000, hex 4E20, becomes 20 4E 00 00.
void AppendInt32(std::string& block, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        block += static_cast<char>((bits >> shift) & 0xFF);
    }
}

std::int32_t NonNegative(const std::string& name, const std::string& text) {
    std::int32_t value = StrToInt(text);
    // A negative number would also pass the one-byte test in BuildDPB and lose its upper bytes
    // there, so it is refused before any size is chosen.
    if (value < 0) {
        throw EConvertError("Parameter " + name + " cannot be negative: " + text);
    }
    return value;
}

// A counted text item: code, length byte, bytes.
void AppendText(std::string& block, int code, const std::string& name, const std::string& value) {
    // The length travels in a single byte, which sets the limit of 255, counted in bytes rather
    // than characters. Checking first keeps a half-written item out of the block.
    if (value.size() > 255) {
        throw EConvertError("Parameter " + name + " is longer than 255 bytes");
    }
    block += static_cast<char>(code);
    block += static_cast<char>(value.size());
    block += value;
}

} // namespace

// Expects a lower-case name without prefix. The config item lies outside the table's run of codes,
// so it is matched by name before the table is searched.
int DPBCode(const std::string& name) {
    return name == kConfigName ? isc_dpb_config : CodeOf(kDPBNames, name);
}
int TPBCode(const std::string& name) {
    return CodeOf(kTPBNames, name);
}

// The inverse of DPBCode. A code outside both ranges gives an empty name, which IndexOfDBParam and
// WriteDBParam take as "no such parameter".
std::string DPBName(int code) {
    if (code == isc_dpb_config) {
        return std::string(kConfigName);
    }
    if (code < 1 || code > static_cast<int>(kDPBNames.size())) {
        return {};
    }
    return std::string(kDPBNames[static_cast<std::size_t>(code) - 1]);
}

// The block is a version byte followed by one item per non-blank line, in list order; an empty
// list still gives the version byte. A repeated name yields a repeated item. The caller's list
// changes too, since ReadLine stores the trimmed lines.
std::string BuildDPB(TStrings& params) {
    std::string block(1, static_cast<char>(isc_dpb_version1));
    ParsedLine line;
    for (int i = 0; i < params.Count(); ++i) {
        if (!ReadLine(params, i, "isc_dpb_", line)) {
            continue;
        }
        int code = DPBCode(line.name);
        switch (code) {
        case isc_dpb_num_buffers:
        case isc_dpb_verify:
        case isc_dpb_dbkey_scope:
        case isc_dpb_damaged:
        case isc_dpb_force_write:
        case isc_dpb_no_reserve:
        case isc_dpb_connect_timeout:
        case isc_dpb_dummy_packet_interval: {
            // Small values keep the one-byte form; larger ones need the full four bytes.
            std::int32_t value = NonNegative(line.name, line.value);
            block += static_cast<char>(code);
            // The byte after the code is the length of the value: "num_buffers=75" gives 5, 1, 75,
            // while "num_buffers=300" gives 5, 4, 44, 1, 0, 0.
            if (value <= 255) {
                block += '\1';
                block += static_cast<char>(value);
            } else {
                block += '\4';
                AppendInt32(block, value);
            }
            break;
        }
        case isc_dpb_garbage_collect:
        case isc_dpb_no_garbage_collect:
        case isc_dpb_activate_shadow:
        case isc_dpb_delete_shadow:
        case isc_dpb_begin_log:
        case isc_dpb_quit_log:
            // Naming one of these items is enough: any text after the "=" is ignored and a single
            // zero byte is sent as its data.
            block += static_cast<char>(code);
            block += '\1';
            block += '\0';
            break;
        case isc_dpb_sweep:
            block += static_cast<char>(code);
            block += '\1';
            block += '\2';
            break;
        // Uses the four-byte form even for small values, unlike the counts above.
        case isc_dpb_sweep_interval:
            block += static_cast<char>(code);
            block += '\4';
            AppendInt32(block, NonNegative(line.name, line.value));
            break;
        case isc_dpb_license:
        case isc_dpb_sys_user_name:
        case isc_dpb_encrypt_key:
        case isc_dpb_user_name:
        case isc_dpb_password:
        case isc_dpb_password_enc:
        case isc_dpb_lc_messages:
        case isc_dpb_lc_ctype:
        case isc_dpb_sql_role_name:
        case isc_dpb_config:
            AppendText(block, code, line.name, line.value);
            break;
        case isc_dpb_sql_dialect: {
            std::int32_t dialect = StrToInt(line.value);
            // The range check also ensures that the dialect fits the single byte written below.
            if (dialect < 1 || dialect > 3) {
                RaiseClientError(61);
            }
            block += static_cast<char>(code);
            block += '\1';
            block += static_cast<char>(dialect);
            break;
        }
        case 0:
            // The name is in no table, so the message can only quote the line's own lower-cased
            // name.
            RaiseClientError(9, {line.name});
        default:
            // The name is known but has no case above, "page_size" for example, so it is refused
            // rather than silently dropped.
            RaiseClientError(8, {DPBName(code)});
        }
    }
    return block;
}

// An empty list gives an empty block without even the version byte, whereas a list of blank lines
// gives the version byte alone. Otherwise each option is its bare code, except the two table
// locks, which carry text.
std::string BuildTPB(TStrings& params) {
    std::string block;
    if (params.Count() == 0) {
        return block;
    }
    block += static_cast<char>(isc_tpb_version3);
    ParsedLine line;
    for (int i = 0; i < params.Count(); ++i) {
        if (!ReadLine(params, i, "isc_tpb_", line)) {
            continue;
        }
        int code = TPBCode(line.name);
        switch (code) {
        case isc_tpb_consistency:
        case isc_tpb_concurrency:
        case isc_tpb_shared:
        case isc_tpb_protected:
        case isc_tpb_exclusive:
        case isc_tpb_wait:
        case isc_tpb_nowait:
        case isc_tpb_read:
        case isc_tpb_write:
        case isc_tpb_ignore_limbo:
        case isc_tpb_read_committed:
        case isc_tpb_rec_version:
        case isc_tpb_no_rec_version:
            block += static_cast<char>(code);
            break;
        case isc_tpb_lock_read:
        case isc_tpb_lock_write:
            // The value is the table's name: "lock_read=EMPLOYEE" gives 10, 8 and then the eight
            // letters.
            AppendText(block, code, line.name, line.value);
            break;
        case 0:
            RaiseClientError(11, {line.name});
        default:
            // Reached by names such as "autocommit" that are in the table but not accepted here. A
            // nonzero code came from that table, so code - 1 is a valid row.
            RaiseClientError(10, {std::string(kTPBNames[static_cast<std::size_t>(code) - 1])});
        }
    }
    return block;
}

// Compares names trimmed, lower-cased and without prefix, as ReadLine does, but on copies, leaving
// the list as it is. The first match wins; an unknown code and an absent parameter both give -1.
int IndexOfDBParam(const TStrings& params, int code) {
    std::string name = DPBName(code);
    if (name.empty()) {
        return -1;
    }
    for (int i = 0; i < params.Count(); ++i) {
        std::string line = Trim(params.Get(i));
        std::string lineName = LowerCase(line.substr(0, line.find('=')));
        if (lineName.starts_with("isc_dpb_")) {
            lineName.erase(0, 8);
        }
        if (lineName == name) {
            return i;
        }
    }
    return -1;
}

// An absent parameter, a bare name and an empty value all give an empty string; callers who must
// tell them apart need IndexOfDBParam.
std::string ReadDBParam(const TStrings& params, int code) {
    int index = IndexOfDBParam(params, code);
    if (index < 0) {
        return {};
    }
    std::string line = Trim(params.Get(index));
    std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// An empty value removes the parameter instead of storing "name=". A replaced line is rewritten
// with the bare lower-case name, so a prefix it had is lost. Just the first match is touched;
// later duplicates stay.
void WriteDBParam(TStrings& params, int code, const std::string& value) {
    std::string name = DPBName(code);
    if (name.empty()) {
        return;
    }
    int index = IndexOfDBParam(params, code);
    if (value.empty()) {
        if (index >= 0) {
            params.Delete(index);
        }
    } else if (index >= 0) {
        params.Put(index, name + "=" + value);
    } else {
        params.Add(name + "=" + value);
    }
}
