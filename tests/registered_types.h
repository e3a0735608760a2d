#pragma once
// Checks that a component type is known to scene data with exactly the fields and call-list
// operations scene files bind to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject::Testing {

struct RegisteredType {
  const char* type;
  std::vector<const char*> fields;
  std::vector<const char*> operations;
};

// Every operation takes no argument unless `arguments` names the kind it takes.
inline void ExpectRegistered(const RegisteredType& expected,
                             const std::map<std::string, const engine::ValueType*>& arguments = {}) {
  SCOPED_TRACE(expected.type);
  auto type = engine::TypeRegistry::FindComponentType(expected.type);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->Fields().size(), expected.fields.size());
  for (const char* field : expected.fields) EXPECT_NE(type->FindField(field), nullptr) << field;
  EXPECT_EQ(type->Methods().size(), expected.operations.size());
  for (const char* operation : expected.operations) {
    auto method = type->FindMethod(operation);
    ASSERT_NE(method, nullptr) << operation;
    auto argument = arguments.find(operation);
    EXPECT_EQ(method->arg, argument == arguments.end() ? nullptr : argument->second) << operation;
  }
}

}  // namespace BriskoGames::NolvexProject::Testing
