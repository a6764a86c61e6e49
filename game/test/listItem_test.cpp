// A list item record made on the heap goes with its name copy; a null record is no error.
#include <gtest/gtest.h>

#include <string>

#include "ui/widgets.h"

namespace {

TEST(ListItem, FreeListItemReleasesTheRecordAndIgnoresNull) {
  // The leak checker of the test build fails the program when the record or its name stays.
  FreeListItem(new ListItem{std::string(200, 'n'), 3});
  FreeListItem(nullptr);
}

}  // namespace
