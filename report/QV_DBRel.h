// Small routines of the engine on data sets and fields: blob fields, field names and
// bookmarks.
#pragma once

#include "platform/core/Streams.h"
#include "platform/core/Strings.h"
#include "platform/data/DataSet.h"

class TField;

// A field of one of the blob types (ftBlob to ftTypedBinary); False for nil.
bool IsBlobField(const TField* field);
// The field's content into a list (its text, line by line) or a stream (its bytes at
// the stream's position; the stream is then rewound to 0).
void AssignBlobField(TField* field, TStrings& target);
void AssignBlobField(TField* field, TStream& target);
// The data set's field names into the list; errors of a data set that cannot tell them
// are ignored.
void GetFieldNames(TDataSet* dataSet, TStrings& list);

TBookmark GetBookmark(TDataSet* dataSet);
void GotoBookmark(TDataSet* dataSet, const TBookmark& bookmark);
void FreeBookmark(TDataSet* dataSet, TBookmark& bookmark);
// 0 for the same record.
int CompareBookmarks(TDataSet* dataSet, const TBookmark& a, const TBookmark& b);
