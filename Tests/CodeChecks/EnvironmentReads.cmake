# Fails when code below a program's start reads the environment: the variables are read once where
# a program starts (its main, the application's launch environment) through the readers of the
# user's folders and the language, and handed down from there. The log sink is the one exception:
# each logger picks the journal by the service manager's variables as it is made.
#
#   cmake -DSOURCES=<the Sources folder> -P EnvironmentReads.cmake
cmake_minimum_required(VERSION 3.25)

set(readers
  LumivaleApp/main.cpp
  LumivaleApp/Shell/LaunchEnvironment.cpp
  LumivaleCLI/main.cpp
  LumivaleHelper/main.cpp
  LumivaleController/L10n/LanguagePreferences.h
  LumivaleController/L10n/LanguagePreferences.cpp
  Platform/FileSystem/UserFolders.h
  Platform/FileSystem/UserFolders.cpp
  Platform/SystemLog/SystemLogSink.cpp)
set(reads "getenv|qgetenv|qEnvironmentVariable|QProcessEnvironment|processEnvironment|fromEnvironment\\(\\)")

file(GLOB_RECURSE sources RELATIVE ${SOURCES} ${SOURCES}/*.cpp ${SOURCES}/*.h)
set(found "")
foreach(source IN LISTS sources)
  if(source IN_LIST readers)
    continue()
  endif()
  file(STRINGS ${SOURCES}/${source} lines REGEX "${reads}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "The environment is read below a program's start:${found}")
endif()
