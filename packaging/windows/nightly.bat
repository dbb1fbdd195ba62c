@echo off
rem qmrank's nightly run, for the BBS's nightly event. It goes to the game
rem directory, runs qmrank there and logs one line: that it ran fine, or the
rem status it stopped with. Set GAME and LOG below for your BBS, or give them:
rem
rem     nightly.bat [GAME-DIRECTORY [LOG-FILE]]
rem
rem qmrank.exe is taken from the directory of this file.
setlocal
set "GAME=C:\BBS\DOORS\GAME"
set "LOG=C:\BBS\LOGS\qmrank.log"
if not "%~1"=="" set "GAME=%~1"
if not "%~2"=="" set "LOG=%~2"
rem Full paths, so that the log stays where it was named after the cd.
for %%F in ("%GAME%") do set "GAME=%%~fF"
for %%F in ("%LOG%") do set "LOG=%%~fF"

rem No game there: stop before qmrank runs anywhere else.
if not exist "%GAME%\PLAYER.QM" goto nogame
cd /d "%GAME%"
if errorlevel 1 goto nogame

"%~dp0qmrank.exe" --quiet >> "%LOG%" 2>&1
if errorlevel 1 goto stopped
echo %date% %time% qmrank ran fine in %GAME%>> "%LOG%"
exit /b 0

:stopped
set "STATUS=%errorlevel%"
echo %date% %time% qmrank stopped with status %STATUS% in %GAME%>> "%LOG%"
exit /b %STATUS%

:nogame
echo %date% %time% qmrank did not run: no PLAYER.QM in %GAME%>> "%LOG%"
exit /b 1
