@echo off
rem qmrank's nightly run, for the BBS's nightly event. It goes to the game
rem directory, copies it to GAME.before, runs qmrank there and logs one
rem line: that it ran fine, or the status it stopped with. Set GAME and LOG
rem below for your BBS, or give them:
rem
rem     nightly.bat [GAME-DIRECTORY [LOG-FILE]]
rem
rem qmrank.exe is taken from the directory of this file. A caller still in
rem the game is waited for up to WAIT seconds; then the run is refused.
setlocal
set "GAME=C:\BBS\DOORS\GAME"
set "LOG=C:\BBS\LOGS\qmrank.log"
set "WAIT=300"
if not "%~1"=="" set "GAME=%~1"
if not "%~2"=="" set "LOG=%~2"
rem Full paths, so that the log stays where it was named after the cd.
for %%F in ("%GAME%") do set "GAME=%%~fF"
for %%F in ("%LOG%") do set "LOG=%%~fF"
for %%F in ("%LOG%") do set "LOGDIR=%%~dpF"
rem D:\GAME\ is D:\GAME, whose copy goes beside it, never inside it. A
rem drive's root (E:\) has no name of its own to name a copy beside it.
:trim
if "%GAME:~-1%"=="\" (set "GAME=%GAME:~0,-1%" & goto trim)
for %%F in ("%GAME%") do set "GAMENAME=%%~nxF"
set "NONAME="
if "%GAME:~1%"==":" set "NONAME=1"
if "%GAMENAME%"=="" set "NONAME=1"
set "QMRANK=%~dp0qmrank.exe"
rem From here on the paths are expanded late (!GAME!), so that a name that
rem holds & or parentheses stays a name.
setlocal EnableDelayedExpansion

rem No folder for the log: nothing could be logged, so say it here.
if not exist "!LOGDIR!" goto nolog
if defined NONAME goto noname
rem No game there: stop before qmrank runs anywhere else.
if not exist "!GAME!\PLAYER.QM" goto nogame
cd /d "!GAME!"
if not "%errorlevel%"=="0" goto nogame

rem The copy before the run, beside the game as GAME.before: made under a
rem new name, and only once it is whole does it take the place of the last
rem one. No copy, no run. Every status but 0 is a failure: a program that
rem crashed ends with a negative one, which "if errorlevel 1" lets pass.
rem xcopy by its full name: cmd looks in the current directory (the
rem game's, which callers' programs may write) before the PATH.
if exist "!GAME!.copying" rmdir /s /q "!GAME!.copying"
if exist "!GAME!.copying" goto nocopy
"%SystemRoot%\System32\xcopy.exe" "!GAME!" "!GAME!.copying" /e /i /q /y /h /k > "!LOG!.xcopy" 2>&1
if not "%errorlevel%"=="0" goto halfcopy
del "!LOG!.xcopy"
if exist "!GAME!.before" rmdir /s /q "!GAME!.before"
if exist "!GAME!.before" goto nocopy
ren "!GAME!.copying" "!GAMENAME!.before"
if not "%errorlevel%"=="0" goto nocopy

rem Run with the late expansion off: a ! in the name of this file's folder
rem would be taken for one of its marks. Quoted, & and parentheses stay.
setlocal DisableDelayedExpansion
"%QMRANK%" --quiet --wait %WAIT% >> "%LOG%" 2>&1
endlocal & set "STATUS=%errorlevel%"
if not "!STATUS!"=="0" goto stopped
echo %date% %time% qmrank ran fine in !GAME!>> "!LOG!"
exit /b 0

:stopped
echo %date% %time% qmrank stopped with status !STATUS! in !GAME!>> "!LOG!"
exit /b !STATUS!

:nogame
echo %date% %time% qmrank did not run: no PLAYER.QM in !GAME!>> "!LOG!"
exit /b 1

:noname
echo %date% %time% qmrank did not run: !GAME!\ is the root of a drive, not a game directory>> "!LOG!"
exit /b 1

:halfcopy
rem What xcopy said goes to the log, and the part of the copy it made goes:
rem on a full disk it would keep the disk full until the next night.
type "!LOG!.xcopy" >> "!LOG!"
del "!LOG!.xcopy"
if exist "!GAME!.copying" rmdir /s /q "!GAME!.copying"

:nocopy
echo %date% %time% qmrank did not run: no copy of !GAME! in !GAME!.before>> "!LOG!"
exit /b 1

:nolog
>&2 echo qmrank did not run: the folder of the log, !LOGDIR!, is missing
exit /b 1
