/*
 * Copies blob field content out as text or bytes and passes bookmark calls on to the given data
 * set. Nothing is remembered between calls, so a bookmark has to go back to the data set that
 * issued it.
 */
#include "report/QV_DBRel.h"

#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"

bool IsBlobField(const TField* field) {
    // Relies on the order of the field type enumeration; both ends count as blobs.
    return field != nullptr && field->DataType() >= ftBlob && field->DataType() <= ftTypedBinary;
}

void AssignBlobField(TField* field, TStrings& target) {
    target.SetText(field->AsString());
}

void AssignBlobField(TField* field, TStream& target) {
    if (auto* blob = dynamic_cast<TBlobField*>(field)) {
        blob->SaveToStream(target);
    } else {
        std::string bytes = field->AsString();
        target.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // After the rewind, anything that stood before the write position is read first.
    target.SetPosition(0);
}

void GetFieldNames(TDataSet* dataSet, TStrings& list) {
    try {
        dataSet->GetFieldNames(list);
    } catch (const std::exception&) {
        // A data set that cannot tell its fields has none to offer.
    }
}

TBookmark GetBookmark(TDataSet* dataSet) {
    return dataSet->GetBookmark();
}

void GotoBookmark(TDataSet* dataSet, const TBookmark& bookmark) {
    dataSet->GotoBookmark(bookmark);
}

void FreeBookmark(TDataSet* dataSet, TBookmark& bookmark) {
    dataSet->FreeBookmark(bookmark);
}

int CompareBookmarks(TDataSet* dataSet, const TBookmark& a, const TBookmark& b) {
    return dataSet->CompareBookmarks(a, b);
}
