# The German catalogue against the texts the code asks for (extracted by lupdate
# at test time), loaded from where the program finds it (beside flashkeep once it is built).
if(TARGET flashkeep_translations)
    find_package(Qt6 REQUIRED COMPONENTS Core Test LinguistTools)
    add_executable(translations_test ${CMAKE_CURRENT_LIST_DIR}/translations_test.cpp)
    target_link_libraries(translations_test PRIVATE Qt6::Core Qt6::Test)
    target_compile_definitions(translations_test PRIVATE
        FLASHKEEP_CATALOGUE_DIR="$<GENEX_EVAL:$<TARGET_PROPERTY:flashkeep_translations,CATALOGUE_DIR>>"
        FLASHKEEP_LUPDATE="$<TARGET_FILE:Qt6::lupdate>"
        FLASHKEEP_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(translations_test flashkeep_translations)
    add_test(NAME translations_test COMMAND translations_test)
endif()
