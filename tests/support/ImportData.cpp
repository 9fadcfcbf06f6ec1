/*
 * Makes the same kind of LOG row in two ways: as text for named parameters, and in a block that
 * computes the values on the server. Everything derives from the row number, so a test can work
 * out what to expect. A formula changed in ImportValues needs the same change in FillLogSQL.
 */
#include "tests/support/ImportData.h"

#include <cstdio>

std::string LogInsertSQL() {
    return "INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNRECVIF, CONNSRCIP, CONNSRCPORT, "
           "CONNDESTIF, CONNDESTIP, CONNDESTPORT, ORIGSENT, TERMSENT) VALUES (:DATE_TIME, :RULE, "
           ":CONNIPPROTO, :CONNRECVIF, :CONNSRCIP, :CONNSRCPORT, :CONNDESTIF, :CONNDESTIP, "
           ":CONNDESTPORT, :ORIGSENT, :TERMSENT)";
}

std::vector<std::string> ImportValues(int row) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-03-05 %02d:%02d:%02d", row / 3600 % 24, row / 60 % 60,
                  row % 60);
    const char* const rules[] = {"allow_all", "drop_smb", "nat_out"};
    return {stamp,
            rules[row % 3],
            row % 2 == 0 ? "TCP" : "UDP",
            "lan",
            "10.0." + std::to_string(row / 250 % 250) + "." + std::to_string(row % 250 + 1),
            std::to_string(1024 + row % 60000),
            "wan",
            "192.168." + std::to_string(row % 7) + "." + std::to_string(row % 200 + 1),
            std::to_string(row % 3 == 0 ? 443 : 53),
            std::to_string(row * 17 % 100000),
            std::to_string(row * 31 % 1000000)};
}

// Splits the row into hours, minutes and seconds just as ImportValues does for its text stamp, so
// the two can be compared.
TDateTime ImportTime(int row) {
    return EncodeDateTime(2024, 3, 5, row / 3600 % 24, row / 60 % 60, row % 60, 0);
}

// `stamp` is pasted in as SQL, not bound as a value, so it may refer to the block's variable :I.
// With `rows` 0 the loop body never runs.
std::string FillLogSQL(int rows, const std::string& stamp) {
    return "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
           ") DO BEGIN "
           "INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNRECVIF, CONNSRCIP, CONNSRCPORT, "
           "CONNDESTIF, CONNDESTIP, CONNDESTPORT, ORIGSENT, TERMSENT) VALUES (" +
           stamp +
           ", "
           "DECODE(MOD(:I, 3), 0, 'allow_all', 1, 'drop_smb', 'nat_out'), "
           "IIF(MOD(:I, 2) = 0, 'TCP', 'UDP'), 'lan', "
           "'10.0.' || MOD(:I / 250, 250) || '.' || (MOD(:I, 250) + 1), 1024 + MOD(:I, 60000), "
           "'wan', '192.168.' || MOD(:I, 7) || '.' || (MOD(:I, 200) + 1), "
           "IIF(MOD(:I, 3) = 0, 443, 53), MOD(:I * 17, 100000), MOD(CAST(:I AS BIGINT) * 31, "
           "1000000)); "
           "I = I + 1; END END";
}
